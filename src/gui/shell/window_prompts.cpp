#include "window_prompts.h"

#include "notice_bar.h"
#include "selling/selling_forms.h"
#include "shell/dialog_card.h"
#include "shell/simple_dialogs.h"
#include "shell/overlays.h"
#include "shell/theme.h"
#include "shell/notice_dialog.h"

#include <QDoubleValidator>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace kivora {

namespace {
// A card with a title, its body rows and a button row at the bottom.
struct Card {
    QFrame* box;
    QVBoxLayout* body;
    QHBoxLayout* buttons;
};
Card card(const PosMau& mau, const QString& name, const QString& title, int width) {
    QFrame* box = dialogCard(mau, name);
    box->setFixedWidth(width);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(14);
    layout->addWidget(dialogHeading(title, box));
    auto* body = new QVBoxLayout;
    body->setSpacing(10);
    layout->addLayout(body);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    layout->addLayout(buttons);
    return {box, body, buttons};
}

// "Cancel" and "OK" under a card whose answer is the text `read` gives on OK.
QCoro::Task<std::optional<QString>> askTypedIn(GuiPrompts& prompts, const PosMau& mau,
                                               const Card& c, std::function<QString()> read) {
    auto* cancel = dialogButton(QStringLiteral("Cancel"), mau, false, c.box);
    auto* ok = dialogButton(QStringLiteral("OK"), mau, true, c.box);
    ok->setObjectName(QStringLiteral("dialogOk"));
    c.buttons->addWidget(cancel);
    c.buttons->addWidget(ok);
    QObject::connect(cancel, &QPushButton::clicked, c.box, [box = c.box] { HopThoai::dong(box); });
    QObject::connect(ok, &QPushButton::clicked, c.box,
                     [box = c.box, read] { HopThoai::dong(box, read()); });
    const auto v = co_await prompts.ask(c.box, true);
    if (!v)
        co_return std::nullopt;
    co_return v->toString();
}

QLabel* bodyText(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("font-size:16px;"));
    return l;
}
} // namespace

GuiPrompts::GuiPrompts(QWidget* context, const PosMau& mau)
    : m_context(context), m_mau(mau), m_notice(new NoticeBar(context->window(), mau)) {}

GuiPrompts::~GuiPrompts() {
    // Deleted, not closed: nothing that waits on them is resumed.
    for (const QPointer<QWidget>& layer : std::as_const(m_layers))
        delete layer.data();
    delete m_notice;
}

void GuiPrompts::remember(const QObjectList& before) {
    if (!m_context)
        return;
    for (QObject* child : m_context->window()->children())
        if (auto* w = qobject_cast<QWidget*>(child); w && !before.contains(child))
            m_layers.append(w);
    m_layers.removeAll(nullptr);
    m_notice->keepOnTop();
}

QCoro::Task<std::optional<QVariant>> GuiPrompts::ask(QWidget* dialog, bool dismissible) {
    return tracked([&] { return hopThoai(m_context, dialog, dismissible); });
}

void GuiPrompts::snack(const QString& text) {
    m_notice->show(text);
}

QCoro::Task<std::optional<bool>> GuiPrompts::dialog(QString title, QString content) {
    Card c = card(m_mau, QStringLiteral("askDialog"), title, 520);
    c.body->addWidget(bodyText(content, c.box));
    auto* cancel = dialogButton(QStringLiteral("Cancel"), m_mau, false, c.box);
    auto* ok = dialogButton(QStringLiteral("OK"), m_mau, true, c.box);
    cancel->setObjectName(QStringLiteral("dialogCancel"));
    ok->setObjectName(QStringLiteral("dialogOk"));
    c.buttons->addWidget(cancel);
    c.buttons->addWidget(ok);
    QObject::connect(cancel, &QPushButton::clicked, c.box,
                     [box = c.box] { HopThoai::dong(box, false); });
    QObject::connect(ok, &QPushButton::clicked, c.box,
                     [box = c.box] { HopThoai::dong(box, true); });
    const auto v = co_await ask(c.box, true);
    if (!v)
        co_return std::nullopt;
    co_return v->toBool();
}

QCoro::Task<> GuiPrompts::info(QString title, QString text) {
    Card c = card(m_mau, QStringLiteral("infoDialog"), title, 520);
    c.body->addWidget(bodyText(text, c.box));
    auto* close = dialogButton(QStringLiteral("Close"), m_mau, true, c.box);
    close->setObjectName(QStringLiteral("dialogClose"));
    c.buttons->addWidget(close);
    QObject::connect(close, &QPushButton::clicked, c.box, [box = c.box] { HopThoai::dong(box); });
    co_await ask(c.box, true);
}

QCoro::Task<std::optional<QString>> GuiPrompts::askNumber(NumberAsk a) {
    Card c = card(m_mau, QStringLiteral("numberDialog"), a.title, 460);
    if (!a.message.isEmpty())
        c.body->addWidget(bodyText(a.message, c.box));
    if (!a.label.isEmpty())
        c.body->addWidget(bodyText(a.label, c.box));
    auto* row = new QHBoxLayout;
    if (!a.prefix.isEmpty())
        row->addWidget(new QLabel(a.prefix, c.box));
    auto* field = new QLineEdit(a.text, c.box);
    field->setObjectName(QStringLiteral("numberField"));
    field->setPlaceholderText(a.hint);
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Digits and one decimal point; a minus in front only where a negative amount means
    // something.
    field->setValidator(new QRegularExpressionValidator(
        QRegularExpression(a.allowMinus ? QStringLiteral("-?[0-9]*[.,]?[0-9]*")
                                        : QStringLiteral("[0-9]*[.,]?[0-9]*")),
        field));
    field->selectAll();
    row->addWidget(field, 1);
    if (!a.suffix.isEmpty())
        row->addWidget(new QLabel(a.suffix, c.box));
    c.body->addLayout(row);
    co_return co_await askTypedIn(*this, m_mau, c, [field] { return field->text(); });
}

QCoro::Task<std::optional<QString>> GuiPrompts::askText(TextAsk a) {
    Card c = card(m_mau, QStringLiteral("textDialog"), a.title, 520);
    std::function<QString()> read;
    if (a.maxLines <= 1) {
        auto* field = new QLineEdit(a.text, c.box);
        field->setObjectName(QStringLiteral("textField"));
        field->setPlaceholderText(a.hint);
        c.body->addWidget(field);
        read = [field] { return field->text(); };
    } else {
        auto* field = new QPlainTextEdit(a.text, c.box);
        field->setObjectName(QStringLiteral("textField"));
        field->setPlaceholderText(a.hint);
        field->setFixedHeight(28 * a.maxLines + 24);
        c.body->addWidget(field);
        read = [field] { return field->toPlainText(); };
    }
    co_return co_await askTypedIn(*this, m_mau, c, read);
}

QCoro::Task<std::optional<QString>> GuiPrompts::askApproval() {
    Card c = card(m_mau, QStringLiteral("approvalDialog"), QStringLiteral("Manager approval"), 460);
    auto* field = new QLineEdit(c.box);
    field->setObjectName(QStringLiteral("approvalField"));
    field->setEchoMode(QLineEdit::Password);
    field->setPlaceholderText(QStringLiteral("Approval password"));
    c.body->addWidget(field);
    // Untrimmed: a password may begin or end with a space.
    co_return co_await askTypedIn(*this, m_mau, c, [field] { return field->text(); });
}

QCoro::Task<std::optional<OpenTableAnswer>> GuiPrompts::openTable(OpenTableAsk a) {
    auto out = std::make_shared<OpenTableAnswer>();
    QFrame* box = openTableForm(a, out, m_mau, m_customers);
    if (!co_await ask(box, true))
        co_return std::nullopt;
    co_return *out;
}

QCoro::Task<std::optional<qint64>> GuiPrompts::pickTable(QString title) {
    auto out = std::make_shared<qint64>(0);
    if (!co_await ask(tablePickerForm(title, std::nullopt, out, m_mau), true))
        co_return std::nullopt;
    co_return *out;
}

QCoro::Task<std::optional<qint64>> GuiPrompts::pickFreeTable(QSet<qint64> busy) {
    auto out = std::make_shared<qint64>(0);
    if (!co_await ask(tablePickerForm(QStringLiteral("Pick a free table"), busy, out, m_mau), true))
        co_return std::nullopt;
    co_return *out;
}

QCoro::Task<std::optional<LineEditorAnswer>> GuiPrompts::editLine(LineEditorAsk a) {
    auto out = std::make_shared<LineEditorAnswer>();
    if (!co_await ask(lineEditorForm(a, out, m_mau), true))
        co_return std::nullopt;
    co_return *out;
}

QCoro::Task<std::optional<KetQuaTra>> GuiPrompts::hienHopThanhToan(QString currency, double total) {
    auto out = std::make_shared<KetQuaTra>();
    if (!co_await ask(paymentForm(currency, total, out, m_mau), true))
        co_return std::nullopt;
    co_return *out;
}

QCoro::Task<std::optional<QString>> GuiPrompts::resolveTableConflict(qint64 table, QString amount) {
    Card c = card(m_mau, QStringLiteral("conflictDialog"),
                  QStringLiteral("Table %1 already has an order").arg(table), 560);
    c.body->addWidget(bodyText(
        QStringLiteral("Table %1 has an open order of %2. Add the web order to it, put it on "
                       "another table, or hold it for later.")
            .arg(table)
            .arg(amount),
        c.box));
    const auto button = [&](const QString& text, const QString& name, const QVariant& value,
                            bool primary) {
        auto* b = dialogButton(text, m_mau, primary, c.box);
        b->setObjectName(name);
        c.buttons->addWidget(b);
        QObject::connect(b, &QPushButton::clicked, c.box,
                         [box = c.box, value] { HopThoai::dong(box, value); });
    };
    button(QStringLiteral("Hold"), QStringLiteral("conflictHold"), QVariant(), false);
    button(QStringLiteral("Other table"), QStringLiteral("conflictOther"), QStringLiteral("other"),
           false);
    button(QStringLiteral("Merge"), QStringLiteral("conflictMerge"), QStringLiteral("merge"), true);
    const auto v = co_await ask(c.box, true);
    if (!v || !v->isValid())
        co_return std::nullopt;
    co_return v->toString();
}

QCoro::Task<std::optional<ShiftFigures>> GuiPrompts::endSession(EndSessionAsk a) {
    auto out = std::make_shared<ShiftFigures>();
    if (!co_await ask(endSessionForm(a, out, m_mau), true))
        co_return std::nullopt;
    co_return *out;
}

QCoro::Task<> GuiPrompts::report(QString title, QList<QPair<QString, QString>> rows) {
    Card c = card(m_mau, QStringLiteral("reportDialog"), title, 560);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(24);
    for (int i = 0; i < rows.size(); ++i) {
        grid->addWidget(bodyText(rows[i].first, c.box), i, 0);
        auto* value = bodyText(rows[i].second, c.box);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setStyleSheet(QStringLiteral("font-size:16px; font-weight:600;"));
        grid->addWidget(value, i, 1);
    }
    c.body->addLayout(grid);
    auto* close = dialogButton(QStringLiteral("Close"), m_mau, true, c.box);
    close->setObjectName(QStringLiteral("dialogClose"));
    c.buttons->addWidget(close);
    QObject::connect(close, &QPushButton::clicked, c.box, [box = c.box] { HopThoai::dong(box); });
    co_await ask(c.box, true);
}

void GuiPrompts::busy(std::optional<QString> text) {
    if (m_busy) {
        HopThoai::dong(m_busy);
        m_busy = nullptr;
    }
    if (!text)
        return;
    Card c = card(m_mau, QStringLiteral("busyDialog"), *text, 420);
    c.body->addWidget(bodyText(QStringLiteral("Please wait…"), c.box));
    m_busy = c.box;
    [[maybe_unused]] auto t = ask(c.box, false);
}

QCoro::Task<QList<qint64>> GuiPrompts::showNotices(QList<ThongBao> notices) {
    co_return co_await tracked([&] { return hienThongBao(m_context, std::move(notices), m_mau); });
}

} // namespace kivora
