/*
 * Builds the customer and category quick-add forms and the customer picker; each is shown through
 * the window prompts and yields a saved or chosen name, or nothing. A loader creates the customer
 * form once the catalogue options are read. Its save buttons run saveCustomer, which shares one
 * CustomerState with the close handlers so that the last saved name survives rounds of "add
 * another". The picker reads every customer from the database into one model-backed list drawn by
 * CustomerPickDelegate. Every dialog result passes through textOf, which turns a missing, invalid
 * or empty value into no name.
 */
#include "customer_forms.h"

#include "customers_view.h"
#include "quick_add_parts.h"
#include "selling/customers.h"
#include "selling/selling_state.h"
#include "shell/form_parts.h"
#include "shell/notice_bar.h"
#include "shell/overlays.h"
#include "shell/theme.h"
#include "shell/window_prompts.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace kivora {

namespace {
// What a customer form keeps while it is open.
struct CustomerState {
    // The save helper; its saving() flag makes a second press ignored while a save is in flight.
    QuickAdd add;
    // Name from the most recent successful save, handed back when the form is closed.
    std::optional<QString> lastSaved;
};

struct CustomerFields {
    QLineEdit *name, *phone, *email, *address, *province, *dob, *code;
    QComboBox* group;
};

// After the await, a destroyed frame or an empty result ends the coroutine with no further widget
// access. A failed save shows the error and leaves the fields as typed. A success either ends the
// dialog with the new name or, for "add another", shows a note and clears the fields for the next
// entry.
QCoro::Task<> saveCustomer(QPointer<QuickAddFrame> frame, std::shared_ptr<CustomerState> st,
                           CustomerFields f, bool next) {
    if (st->add.saving())
        co_return;
    frame->clearMessage();
    CustomerDraft form{f.name->text(),     f.phone->text(), f.email->text(), f.address->text(),
                       f.province->text(), f.dob->text(),   f.code->text(),  chosenId(f.group)};
    frame->setSaving(true);
    const auto r = co_await st->add.saveCustomer(form);
    if (!frame || !r)
        co_return;
    frame->setSaving(false);
    if (!r->ok) {
        frame->setError(r->error);
        co_return;
    }
    st->lastSaved = r->name;
    if (!next) {
        DialogBarrier::finish(frame, r->name);
        co_return;
    }
    frame->setSaved(QStringLiteral("Saved \"%1\". Enter the next one.").arg(r->name));
    // Province and the category combo are left as they are, so they carry over to the next
    // customer.
    for (QLineEdit* e : {f.name, f.phone, f.email, f.address, f.code, f.dob})
        e->clear();
    f.name->setFocus();
}

QWidget* customerForm(const Theme& theme, SellingState& s, const CatalogueOptions& options) {
    auto* frame =
        new QuickAddFrame(theme, QStringLiteral("👤"), QStringLiteral("Add customer"), 640);
    // Shared so that the save handlers and the close handlers all see the same lastSaved after
    // this function returns.
    auto st = std::make_shared<CustomerState>(CustomerState{{*s.api, s.db(), s.serverAddress}, {}});
    CustomerFields f{};
    f.name = frame->field(QStringLiteral("customerName"));
    frame->addRow(QStringLiteral("Customer name"), f.name, true);
    f.phone = frame->field(QStringLiteral("customerPhone"));
    frame->addRow(QStringLiteral("Phone"), f.phone);
    f.email = frame->field(QStringLiteral("customerEmail"));
    frame->addRow(QStringLiteral("Email"), f.email);
    f.address = frame->field(QStringLiteral("customerAddress"));
    frame->addRow(QStringLiteral("Address"), f.address);
    f.province = frame->field(QStringLiteral("customerProvince"));
    frame->addRow(QStringLiteral("City / Province"), f.province);
    f.dob = frame->field(QStringLiteral("customerDob"), QStringLiteral("YYYY-MM-DD"));
    frame->addRow(QStringLiteral("Date of birth"), f.dob);
    f.group = frame->choose(QStringLiteral("customerGroup"), options.customerGroups, std::nullopt);
    frame->addRow(QStringLiteral("Customer category"), f.group);
    f.code =
        frame->field(QStringLiteral("customerCode"), QStringLiteral("leave empty — generated"));
    frame->addRow(QStringLiteral("Customer code"), f.code, false,
                  QStringLiteral("Left empty, the server issues one like KH000123."));
    QPushButton* close =
        frame->button(QStringLiteral("quickAddCancel"), QStringLiteral("Close"), false);
    QPushButton* another = frame->button(QStringLiteral("quickAddSaveNext"),
                                         QStringLiteral("Save && add another"), false);
    QPushButton* save = frame->button(QStringLiteral("quickAddSave"), QStringLiteral("Save"), true);
    // Closing hands back the last saved name, if there is one: after two saves with "add another"
    // and then Close, the caller gets the second name.
    const auto closeWithLast = [frame, st] {
        DialogBarrier::finish(frame, st->lastSaved ? QVariant(*st->lastSaved) : QVariant());
    };
    QObject::connect(close, &QPushButton::clicked, frame, closeWithLast);
    QObject::connect(frame->closeButton(), &QPushButton::clicked, frame, closeWithLast);
    QObject::connect(another, &QPushButton::clicked, frame,
                     [=] { [[maybe_unused]] auto t = saveCustomer(frame, st, f, true); });
    QObject::connect(save, &QPushButton::clicked, frame,
                     [=] { [[maybe_unused]] auto t = saveCustomer(frame, st, f, false); });
    f.name->setFocus();
    return frame;
}

// A picker line: the name, and the mobile under it; the whole line is the tap target.
class CustomerPickDelegate : public QStyledItemDelegate {
public:
    // Fixed height for every row; the picker sizes its list from it and turns on uniform item
    // sizes.
    static constexpr int kRowHeight = 56;
    CustomerPickDelegate(const Theme& theme, QObject* parent)
        : QStyledItemDelegate(parent), m_theme(theme) {}

    // Expects the index's model to be a CustomerModel. The row rect is inset 2 pixels at top and
    // bottom and 6 on the right. The name is drawn at the top in a 16-pixel semi-bold font, elided
    // to the width, and the mobile at the bottom in 12 pixels, blank when unset.
    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
        const Customer& c = static_cast<const CustomerModel*>(i.model())->customer(i.row());
        const Palette& colours = m_theme.palette();
        p->save();
        const QRect r = o.rect.adjusted(0, 2, -6, -2);
        p->fillRect(r, (o.state & QStyle::State_MouseOver) ? colours.tileHover : colours.tile);
        QFont f = o.font;
        f.setPixelSize(16);
        f.setWeight(QFont::DemiBold);
        p->setFont(f);
        p->setPen(colours.text);
        const QRect text = r.adjusted(14, 6, -14, -6);
        p->drawText(
            text, Qt::AlignLeft | Qt::AlignTop,
            QFontMetrics(f).elidedText(Customers::shownName(c), Qt::ElideRight, text.width()));
        f.setPixelSize(12);
        f.setWeight(QFont::Normal);
        p->setFont(f);
        p->setPen(colours.text60);
        p->drawText(text, Qt::AlignLeft | Qt::AlignBottom, c.mobile.value_or(QString()));
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& o, const QModelIndex&) const override {
        return {o.rect.width(), kRowHeight};
    }

private:
    const Theme& m_theme;
};

// No result, an invalid variant and an empty string all become nullopt.
std::optional<QString> textOf(const std::optional<QVariant>& v) {
    if (!v || !v->isValid() || v->toString().isEmpty())
        return std::nullopt;
    return v->toString();
}
} // namespace

QCoro::Task<std::optional<QString>> quickAddCustomer(WindowPrompts& prompts, const Theme& theme,
                                                     SellingState& s) {
    // The loader reads the catalogue options and then calls this factory, which holds the theme
    // and the state by reference, to build the form.
    auto* loader = new QuickAddLoader(
        theme, s, QStringLiteral("👤"), QStringLiteral("Add customer"),
        [&theme, &s](const CatalogueOptions& o) { return customerForm(theme, s, o); });
    loader->load();
    co_return textOf(co_await prompts.ask(loader, false));
}

QCoro::Task<std::optional<QString>> pickCustomer(WindowPrompts& prompts, const Theme& theme,
                                                 AppDb& db) {
    // Guards the wait on the database: if the notice bar is destroyed in the meantime, no picker
    // is built.
    QPointer<QWidget> context(prompts.noticeBar());
    QList<Customer> rows;
    // A failed read leaves the list empty.
    try {
        rows = co_await Customers::readAll(db);
    } catch (...) {
        // Read as none: the dialog says there are no customers.
    }
    if (!context)
        co_return std::nullopt; // the screen went away while the rows were read
    FormCard c =
        formCard(theme, QStringLiteral("customerPicker"), QStringLiteral("Select customer"), 520);
    if (rows.isEmpty()) {
        auto* none = new QLabel(QStringLiteral("No customers yet"), c.box);
        none->setObjectName(QStringLiteral("noCustomers"));
        none->setStyleSheet(QStringLiteral("font-size: 16px;"));
        c.body->addWidget(none);
    } else {
        // One list view over the rows, as for products: a store with thousands of customers
        // opens the picker at once, with no widget per customer.
        auto* model = new CustomerModel(c.box);
        model->setRows(std::move(rows));
        auto* list = new QListView(c.box);
        list->setObjectName(QStringLiteral("customerPickerList"));
        list->setModel(model);
        list->setItemDelegate(new CustomerPickDelegate(theme, list));
        list->setUniformItemSizes(true);
        list->setFrameShape(QFrame::NoFrame);
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        list->setSelectionMode(QAbstractItemView::NoSelection);
        list->setMouseTracking(true);
        // Tall enough for up to seven rows before the list scrolls: 3 customers give 168 pixels
        // and 10 give 392, capped at 440 by the line below.
        list->setMinimumHeight(std::min(model->rowCount(), 7) * CustomerPickDelegate::kRowHeight);
        list->setMaximumHeight(440);
        list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
        QObject::connect(
            list, &QListView::clicked, c.box, [box = c.box, model](const QModelIndex& i) {
                DialogBarrier::finish(box, Customers::shownName(model->customer(i.row())));
            });
        c.body->addWidget(list);
    }
    c.buttons->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Close"), c.box);
    close->setObjectName(QStringLiteral("dialogClose"));
    close->setStyleSheet(QStringLiteral("QPushButton { min-height: 44px; }"));
    c.buttons->addWidget(close);
    // Close finishes with no value, which textOf turns into nullopt.
    QObject::connect(close, &QPushButton::clicked, c.box,
                     [box = c.box] { DialogBarrier::finish(box); });
    co_return textOf(co_await prompts.ask(c.box, true));
}

QCoro::Task<std::optional<QString>> quickAddCategory(WindowPrompts& prompts, const Theme& theme,
                                                     SellingState& s, bool customerGroup) {
    auto* frame =
        new QuickAddFrame(theme, customerGroup ? QStringLiteral("👥") : QStringLiteral("🏷"),
                          customerGroup ? QStringLiteral("Add customer category")
                                        : QStringLiteral("Add product category"),
                          520);
    auto* name = frame->field(QStringLiteral("categoryName"));
    frame->addRow(QStringLiteral("Category name"), name, true,
                  customerGroup
                      ? QStringLiteral("Used to group customers for reports and discounts.")
                      : QStringLiteral("Groups the item on the sales screen. Every store in the "
                                       "chain sees it."));
    QPushButton* close =
        frame->button(QStringLiteral("quickAddCancel"), QStringLiteral("Close"), false);
    QPushButton* save = frame->button(QStringLiteral("quickAddSave"), QStringLiteral("Save"), true);
    for (QPushButton* b : {close, frame->closeButton()})
        QObject::connect(b, &QPushButton::clicked, frame,
                         [frame] { DialogBarrier::finish(frame); });
    // With no api no QuickAdd is made, so Save does nothing and only Close ends the dialog.
    std::shared_ptr<QuickAdd> add;
    if (s.api)
        add = std::make_shared<QuickAdd>(*s.api, s.db(), s.serverAddress);
    QObject::connect(save, &QPushButton::clicked, frame, [frame, name, add, customerGroup] {
        if (!add)
            return;
        // Follows saveCustomer: a press during a save is ignored, and a frame destroyed during the
        // await is not touched. Success ends the dialog with the saved name; failure shows the
        // error and keeps the dialog open.
        [[maybe_unused]] auto t = [](QPointer<QuickAddFrame> f, QLineEdit* field,
                                     std::shared_ptr<QuickAdd> a, bool group) -> QCoro::Task<> {
            if (a->saving())
                co_return;
            f->clearMessage();
            f->setSaving(true);
            const auto r = co_await a->saveGroup(field->text(), group);
            if (!f || !r)
                co_return;
            f->setSaving(false);
            if (r->ok)
                DialogBarrier::finish(f, r->name);
            else
                f->setError(r->error);
        }(frame, name, add, customerGroup);
    });
    name->setFocus();
    co_return textOf(co_await prompts.ask(frame, false));
}

} // namespace kivora
