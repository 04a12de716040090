#include "customer_forms.h"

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
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kivora {

namespace {
// What a customer form keeps while it is open.
struct CustomerState {
    QuickAdd add;
    std::optional<QString> lastSaved;
};

struct CustomerFields {
    QLineEdit *name, *phone, *email, *address, *province, *dob, *code;
    QComboBox* group;
};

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
    for (QLineEdit* e : {f.name, f.phone, f.email, f.address, f.code, f.dob})
        e->clear();
    f.name->setFocus();
}

QWidget* customerForm(const Theme& theme, SellingState& s, const CatalogueOptions& options) {
    auto* frame =
        new QuickAddFrame(theme, QStringLiteral("👤"), QStringLiteral("Add customer"), 640);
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

std::optional<QString> textOf(const std::optional<QVariant>& v) {
    if (!v || !v->isValid() || v->toString().isEmpty())
        return std::nullopt;
    return v->toString();
}
} // namespace

QCoro::Task<std::optional<QString>> quickAddCustomer(WindowPrompts& prompts, const Theme& theme,
                                                     SellingState& s) {
    auto* loader = new QuickAddLoader(
        theme, s, QStringLiteral("👤"), QStringLiteral("Add customer"),
        [&theme, &s](const CatalogueOptions& o) { return customerForm(theme, s, o); });
    loader->load();
    co_return textOf(co_await prompts.ask(loader, false));
}

QCoro::Task<std::optional<QString>> pickCustomer(WindowPrompts& prompts, const Theme& theme,
                                                 AppDb& db) {
    QPointer<QWidget> context(prompts.noticeBar());
    QList<Customer> rows;
    try {
        rows = co_await Customers::readAll(db);
    } catch (...) {
        // Read as none: the dialog says there are no customers.
    }
    if (!context)
        co_return std::nullopt; // the screen went away while the rows were read
    FormCard c =
        formCard(theme, QStringLiteral("customerPicker"), QStringLiteral("Select customer"), 520);
    const Palette& colours = theme.palette();
    if (rows.isEmpty()) {
        auto* none = new QLabel(QStringLiteral("No customers yet"), c.box);
        none->setObjectName(QStringLiteral("noCustomers"));
        none->setStyleSheet(QStringLiteral("font-size: 16px;"));
        c.body->addWidget(none);
    } else {
        auto* scroll = new QScrollArea(c.box);
        scroll->setObjectName(QStringLiteral("customerPickerList"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setMaximumHeight(440);
        scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { "
                                             "background: transparent; }"));
        auto* list = new QWidget;
        auto* lines = new QVBoxLayout(list);
        lines->setContentsMargins(0, 0, 6, 0);
        lines->setSpacing(4);
        for (int i = 0; i < rows.size(); ++i) {
            const QString name = Customers::shownName(rows[i]);
            auto* line = new QPushButton(list);
            line->setObjectName(QStringLiteral("pickCustomer-%1").arg(i));
            line->setFocusPolicy(Qt::NoFocus);
            auto* inner = new QVBoxLayout(line);
            inner->setContentsMargins(14, 6, 14, 6);
            inner->setSpacing(0);
            auto* n = new QLabel(name, line);
            n->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
            auto* m = new QLabel(rows[i].mobile.value_or(QString()), line);
            m->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;")
                                 .arg(colours.text60.name(QColor::HexArgb)));
            for (QLabel* l : {n, m}) {
                l->setAttribute(Qt::WA_TransparentForMouseEvents);
                inner->addWidget(l);
            }
            line->setStyleSheet(
                QStringLiteral("QPushButton { min-height: 52px; padding: 0; text-align: left; }"));
            QObject::connect(line, &QPushButton::clicked, c.box,
                             [box = c.box, name] { DialogBarrier::finish(box, name); });
            lines->addWidget(line);
        }
        lines->addStretch(1);
        scroll->setWidget(list);
        c.body->addWidget(scroll);
    }
    c.buttons->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Close"), c.box);
    close->setObjectName(QStringLiteral("dialogClose"));
    close->setStyleSheet(QStringLiteral("QPushButton { min-height: 44px; }"));
    c.buttons->addWidget(close);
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
    std::shared_ptr<QuickAdd> add;
    if (s.api)
        add = std::make_shared<QuickAdd>(*s.api, s.db(), s.serverAddress);
    QObject::connect(save, &QPushButton::clicked, frame, [frame, name, add, customerGroup] {
        if (!add)
            return;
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
