/*
 * Builds the add-product and add-service dialog and runs it behind a loader that first fetches the
 * catalogue options. quickAddProduct creates a QuickAddLoader whose callback builds the form once
 * the options arrive, then waits on the window prompts for the dialog's answer. The widgets are
 * gathered in ProductFields, which are plain pointers copied by value into each handler.
 * ProductState is shared through a shared_ptr by the handlers and the save coroutine, so it lives
 * as long as any of them does. The dialog ends through DialogBarrier::finish with the last saved
 * name or an invalid variant, and quickAddProduct turns that into an optional string.
 */
#include "product_form.h"

#include "quick_add_parts.h"
#include "selling/selling_state.h"
#include "shell/form_parts.h"
#include "shell/overlays.h"
#include "shell/theme.h"
#include "shell/window_prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kivora {

namespace {
// What a product form keeps while it is open.
struct ProductState {
    // Performs the save and reports whether one is in flight.
    QuickAdd add;
    CatalogueOptions options;
    bool service = false;
    bool newCategoryMode = false;
    // Name of the most recent successful save, still reported on Close after "Save & add another".
    std::optional<QString> lastSaved;
};

// Pointers owned by the frame; unit and printer stay null for a service.
struct ProductFields {
    QLineEdit *name, *price, *newCategory;
    QComboBox *unit, *category, *printer;
    QCheckBox *stopped, *notForSelling;
    QStackedWidget* categoryMode;
    QPushButton* toggle;
};

// Page 0 of the category stack is the existing-category combo, and page 1 is the new-name field
// with its note.
void showCategoryMode(const std::shared_ptr<ProductState>& st, const ProductFields& f) {
    f.categoryMode->setCurrentIndex(st->newCategoryMode ? 1 : 0);
    f.toggle->setToolTip(st->newCategoryMode ? QStringLiteral("Pick an existing category")
                                             : QStringLiteral("Type a new category"));
    if (st->newCategoryMode)
        f.newCategory->setFocus();
}

QCoro::Task<> saveProduct(QPointer<QuickAddFrame> frame, std::shared_ptr<ProductState> st,
                          ProductFields f, bool next) {
    if (st->add.saving())
        co_return; // a second tap while the first save is out creates nothing
    frame->clearMessage();
    ProductDraft form;
    form.service = st->service;
    form.name = f.name->text();
    form.price = f.price->text();
    form.newCategoryMode = st->newCategoryMode;
    form.newCategory = f.newCategory->text();
    form.categoryId = chosenId(f.category);
    // A service has no unit combo, so it sends no unit.
    form.unitId = f.unit ? chosenId(f.unit) : std::nullopt;
    // Index 0 is the "— none —" entry, so that leaves the printer unset; any other choice is sent
    // by its visible name.
    if (f.printer && f.printer->currentIndex() > 0)
        form.printer = f.printer->currentText();
    form.stopped = f.stopped->isChecked();
    form.notForSelling = f.notForSelling->isChecked();
    // Marked as saving before the await, so a second tap during the save stops at the guard above.
    frame->setSaving(true);
    const auto r = co_await st->add.saveProduct(form, st->options);
    // Stops when the dialog was closed during the save or no result came back; the saving mark is
    // then not cleared.
    if (!frame || !r)
        co_return;
    frame->setSaving(false);
    if (!r->ok) {
        frame->setError(r->error);
        co_return;
    }
    // Recorded before the branch, so a later Close still reports it.
    st->lastSaved = r->name;
    if (!next) {
        DialogBarrier::finish(frame, r->name);
        co_return;
    }
    // Unit, category, printer and both ticks are kept for the next entry; name, price and the new
    // category are cleared, and the form returns to picking an existing category.
    frame->setSaved(QStringLiteral("Saved \"%1\". Enter the next one.").arg(r->name));
    f.name->clear();
    f.price->clear();
    f.newCategory->clear();
    st->newCategoryMode = false;
    showCategoryMode(st, f);
    f.name->setFocus();
}

QWidget* productForm(const Theme& theme, SellingState& s, const CatalogueOptions& options,
                     bool service, const QStringList& printers, const QString& tabName) {
    auto* frame = new QuickAddFrame(
        theme, service ? QStringLiteral("🛎") : QStringLiteral("🍔"),
        service ? QStringLiteral("Add service") : QStringLiteral("Add product"), 640);
    // The save helper is built from the state's api, database and server address.
    auto st = std::make_shared<ProductState>(
        ProductState{{*s.api, s.db(), s.serverAddress}, options, service, false, {}});
    // Value-initialised so that the unit and printer pointers stay null for a service.
    ProductFields f{};
    f.name = frame->field(QStringLiteral("productName"));
    frame->addRow(service ? QStringLiteral("Service name") : QStringLiteral("Product name"), f.name,
                  true);
    if (!service) {
        f.unit = frame->choose(QStringLiteral("productUnit"), options.units, options.firstUnit());
        frame->addRow(QStringLiteral("Unit"), f.unit);
    }
    f.price = frame->field(QStringLiteral("productPrice"), QStringLiteral("0.00"), true);
    frame->addRow(QStringLiteral("Price"), f.price, true);

    auto* tabs = new QHBoxLayout;
    QPushButton* info = formTab(QStringLiteral("Information"), theme, frame);
    QPushButton* config = formTab(QStringLiteral("Config"), theme, frame);
    info->setObjectName(QStringLiteral("tabInformation"));
    config->setObjectName(QStringLiteral("tabConfig"));
    info->setChecked(true);
    for (QPushButton* t : {info, config})
        t->setMinimumWidth(170);
    tabs->addWidget(info);
    tabs->addWidget(config);
    tabs->addStretch(1);
    frame->body()->addLayout(tabs);
    auto* divider = new QFrame(frame);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(theme.palette().line.name()));
    frame->body()->addWidget(divider);

    auto* pages = new QStackedWidget(frame);
    auto* infoPage = new QWidget(pages);
    auto* infoRows = new QVBoxLayout(infoPage);
    infoRows->setContentsMargins(0, 0, 0, 0);
    auto* categoryField = new QWidget;
    auto* categoryRow = new QHBoxLayout(categoryField);
    categoryRow->setContentsMargins(0, 0, 0, 0);
    f.categoryMode = new QStackedWidget(categoryField);
    // The category is preselected from the product bar tab the dialog was opened from.
    f.category = frame->choose(QStringLiteral("productCategory"), options.categories,
                               options.categoryForTab(tabName));
    f.categoryMode->addWidget(f.category);
    auto* newPage = new QWidget;
    auto* newLines = new QVBoxLayout(newPage);
    newLines->setContentsMargins(0, 0, 0, 0);
    newLines->setSpacing(2);
    f.newCategory = frame->field(QStringLiteral("newCategory"), QStringLiteral("e.g. Beverage"));
    newLines->addWidget(f.newCategory);
    auto* newNote =
        new QLabel(QStringLiteral("A new category is created together with the item."), newPage);
    newNote->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;")
                               .arg(theme.palette().text54.name(QColor::HexArgb)));
    newLines->addWidget(newNote);
    f.categoryMode->addWidget(newPage);
    categoryRow->addWidget(f.categoryMode, 1);
    f.toggle = new QPushButton(QStringLiteral("+"), categoryField);
    f.toggle->setObjectName(QStringLiteral("toggleNewCategory"));
    f.toggle->setFixedSize(44, 44);
    f.toggle->setFocusPolicy(Qt::NoFocus);
    f.toggle->setStyleSheet(QStringLiteral("QPushButton { padding: 0; font-size: 20px; }"));
    categoryRow->addWidget(f.toggle, 0, Qt::AlignTop);
    infoRows->addWidget(frame->row(QStringLiteral("Category Name"), categoryField));
    if (!service) {
        f.printer = new QComboBox;
        f.printer->setObjectName(QStringLiteral("productPrinter"));
        // This entry must stay first: saveProduct reads index 0 as no printer.
        f.printer->addItem(QStringLiteral("— none —"));
        f.printer->addItems(printers);
        infoRows->addWidget(frame->row(
            QStringLiteral("Select printer"), f.printer, false,
            printers.isEmpty() ? QStringLiteral("This store has no kitchen printer yet — add one "
                                                "under Printer setup.")
                               : QString()));
    }
    infoRows->addStretch(1);
    pages->addWidget(infoPage);
    auto* configPage = new QWidget(pages);
    auto* configRows = new QVBoxLayout(configPage);
    configRows->setContentsMargins(0, 0, 0, 0);
    f.stopped = frame->tick(QStringLiteral("productStopped"),
                            QStringLiteral("Stopped — hide from the sales screen"));
    configRows->addWidget(frame->row(QStringLiteral("Status"), f.stopped));
    f.notForSelling =
        frame->tick(QStringLiteral("productNotForSelling"),
                    QStringLiteral("Not for selling — ingredient only, never billed"));
    configRows->addWidget(frame->row(QStringLiteral("Selling"), f.notForSelling, false,
                                     QStringLiteral("Stopped keeps the item in old invoices but "
                                                    "takes it off the POS.")));
    configRows->addStretch(1);
    pages->addWidget(configPage);
    frame->body()->addWidget(pages);
    // Each tab switches the page and then refits the frame to the new content's height.
    QObject::connect(info, &QPushButton::clicked, pages, [pages, frame] {
        pages->setCurrentIndex(0);
        frame->fit();
    });
    QObject::connect(config, &QPushButton::clicked, pages, [pages, frame] {
        pages->setCurrentIndex(1);
        frame->fit();
    });
    // Captures f by value; the pointers inside it stay valid as long as the frame owns their
    // widgets.
    QObject::connect(f.toggle, &QPushButton::clicked, frame, [st, f, frame] {
        st->newCategoryMode = !st->newCategoryMode;
        showCategoryMode(st, f);
        frame->fit();
    });
    // Starts on the existing-category page, since the state begins with newCategoryMode false.
    showCategoryMode(st, f);

    QPushButton* close =
        frame->button(QStringLiteral("quickAddCancel"), QStringLiteral("Close"), false);
    QPushButton* another = frame->button(QStringLiteral("quickAddSaveNext"),
                                         QStringLiteral("Save && add another"), false);
    QPushButton* save = frame->button(QStringLiteral("quickAddSave"), QStringLiteral("Save"), true);
    // Close and the frame's own close button both finish with the last saved name, or with an
    // invalid variant if nothing was saved.
    const auto closeWithLast = [frame, st] {
        DialogBarrier::finish(frame, st->lastSaved ? QVariant(*st->lastSaved) : QVariant());
    };
    QObject::connect(close, &QPushButton::clicked, frame, closeWithLast);
    QObject::connect(frame->closeButton(), &QPushButton::clicked, frame, closeWithLast);
    // saveProduct turns frame into a QPointer, so a save that outlives the dialog can notice it is
    // gone.
    QObject::connect(another, &QPushButton::clicked, frame,
                     [=] { [[maybe_unused]] auto t = saveProduct(frame, st, f, true); });
    QObject::connect(save, &QPushButton::clicked, frame,
                     [=] { [[maybe_unused]] auto t = saveProduct(frame, st, f, false); });
    f.name->setFocus();
    return frame;
}
} // namespace

QCoro::Task<std::optional<QString>> quickAddProduct(WindowPrompts& prompts, const Theme& theme,
                                                    SellingState& s, bool service,
                                                    QStringList printers, QString tabName) {
    auto* loader =
        new QuickAddLoader(theme, s, service ? QStringLiteral("🛎") : QStringLiteral("🍔"),
                           service ? QStringLiteral("Add service") : QStringLiteral("Add product"),
                           [&theme, &s, service, printers, tabName](const CatalogueOptions& o) {
                               return productForm(theme, s, o, service, printers, tabName);
                           });
    loader->load();
    const auto v = co_await prompts.ask(loader, false);
    // An empty optional, an invalid variant and an empty name all mean nothing was saved.
    if (!v || !v->isValid() || v->toString().isEmpty())
        co_return std::nullopt;
    co_return v->toString();
}

} // namespace kivora
