/*
 * Builds the Orders screen and redraws it from SellingCore on each refresh() call. The constructor
 * builds every widget once: a permission panel, plus one scrolling column that holds a heading
 * with a poll button, a strip for uploads not yet on the server, the QR order cards, and the
 * open-orders list. refresh() shows either the permission panel or the column. It then fills the
 * strip, asks rebuildWebOrders() for the cards, and refills the list. The cards are rebuilt only
 * when the pending orders differ from the last ones drawn. Clicking an open order emits
 * tablePicked with the table id stored on its item.
 */
#include "orders_view.h"

#include "selling/order_views.h"
#include "selling/selling_core.h"
#include "setup/not_allowed_panel.h"
#include "shell/theme.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QTextDocument>
#include <QVBoxLayout>

namespace kivora {

OrdersView::OrdersView(SellingCore& core, const Theme& theme, QWidget* parent)
    : QWidget(parent), m_core(core), m_theme(theme) {
    setObjectName(QStringLiteral("ordersView"));
    const Palette& colours = theme.palette();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 8, 12, 8);

    // The permission panel and the scroll area both take stretch 1 in the same layout; refresh()
    // keeps exactly one of them visible.
    m_notAllowed = notAllowedPanel(theme, this);
    outer->addWidget(m_notAllowed, 1);

    // Everything in one scrolling column, from the top: the QR cards can be many.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // A resizable widget follows the viewport's size; with the horizontal bar off, the column is
    // fitted to the width rather than scrolled sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The second selector reaches the column placed in the viewport, so the view's own background
    // shows through both.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget"
                                         " { background: transparent; }"));
    // m_content is the scroll area itself, so hiding it in refresh() hides the whole column at
    // once.
    m_content = scroll;
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 8, 0);
    layout->setSpacing(8);
    scroll->setWidget(column);
    outer->addWidget(m_content, 1);

    auto* head = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Orders"), column);
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 700;"));
    head->addWidget(title, 1);
    auto* refresh = new QPushButton(QStringLiteral("⟳"), column);
    refresh->setObjectName(QStringLiteral("pollNow"));
    refresh->setToolTip(QStringLiteral("Check for new QR orders now"));
    refresh->setFixedSize(48, 44);
    refresh->setStyleSheet(QStringLiteral("QPushButton { padding: 0; font-size: 20px; }"));
    // The poll's return value is dropped and no refresh() is called here, so new cards appear only
    // on the next refresh().
    connect(refresh, &QPushButton::clicked, this,
            [this] { [[maybe_unused]] auto t = m_core.webOrders.pollWebOrders(); });
    head->addWidget(refresh);
    layout->addLayout(head);

    m_unsent = new QWidget(column);
    m_unsent->setObjectName(QStringLiteral("unsentWarning"));
    // Needed for the plain widget to paint its style-sheet background and rounded corners.
    m_unsent->setAttribute(Qt::WA_StyledBackground);
    m_unsent->setStyleSheet(QStringLiteral("QWidget#unsentWarning { background: %1;"
                                           " border-radius: 8px; }")
                                .arg(colours.warningBackground.name()));
    auto* unsentRow = new QHBoxLayout(m_unsent);
    m_unsentText = new QLabel(m_unsent);
    // The text colour starts from the fixed warning colour and is adjusted by readableOn so it
    // stays legible on the theme's warning background.
    m_unsentText->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;")
                                    .arg(Theme::readableOn(QColor::fromRgba(FixedColours::warning),
                                                           colours.warningBackground)
                                             .name()));
    unsentRow->addWidget(m_unsentText, 1);
    auto* sendNow = new QPushButton(QStringLiteral("Send now"), m_unsent);
    sendNow->setObjectName(QStringLiteral("sendNow"));
    connect(sendNow, &QPushButton::clicked, this,
            [this] { [[maybe_unused]] auto t = m_core.tableSync.retryRun(); });
    unsentRow->addWidget(sendNow);
    layout->addWidget(m_unsent);

    m_webHeading = new QLabel(column);
    m_webHeading->setObjectName(QStringLiteral("webOrdersHeading"));
    m_webHeading->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 700;"));
    layout->addWidget(m_webHeading);
    m_webCards = new QWidget(column);
    // This layout holds only the cards, so rebuildWebOrders() can empty it without touching the
    // heading or the open-orders list.
    m_webLayout = new QVBoxLayout(m_webCards);
    m_webLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_webCards);

    m_openHeading = new QLabel(column);
    m_openHeading->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 700;"));
    layout->addWidget(m_openHeading);
    m_open = new QListWidget(column);
    m_open->setObjectName(QStringLiteral("openOrders"));
    m_open->setFocusPolicy(Qt::NoFocus);
    connect(m_open, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // The table id comes from the UserRole data that refresh() sets on each item.
        Q_EMIT tablePicked(item->data(Qt::UserRole).toLongLong());
    });
    // No inner scroll bar is needed, because refresh() makes the list exactly as tall as its rows.
    m_open->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_open->setStyleSheet(QStringLiteral("QListWidget::item { min-height: 48px; }"));
    layout->addWidget(m_open);
    m_noOpen = new QLabel(QStringLiteral("No open orders"), column);
    m_noOpen->setStyleSheet(QStringLiteral("color: %1; font-size: 16px; padding: 12px;")
                                .arg(colours.text38.name(QColor::HexArgb)));
    layout->addWidget(m_noOpen);
    layout->addStretch(1);
}

void OrdersView::refresh() {
    // Without permission, nothing below runs, so the hidden column keeps whatever it last showed.
    const bool allowed = m_core.state.settings.mayViewOrders();
    m_notAllowed->setVisible(!allowed);
    m_content->setVisible(allowed);
    if (!allowed)
        return;
    // The text and tooltip change only while the count is above zero; at zero, the strip is hidden
    // with its old text.
    const qint64 unsent = m_core.tableSync.unsent();
    m_unsent->setVisible(unsent > 0);
    if (unsent > 0) {
        m_unsentText->setText(
            QString::number(unsent) +
            QStringLiteral(" invoices/tables not on the system — retrying automatically"));
        // The server's words, shown as written even when they look like markup.
        m_unsent->setToolTip(
            Qt::convertFromPlainText(m_core.tableSync.lastError().value_or(QStringLiteral(
                "Not uploaded yet. The device still holds everything and will retry."))));
    }
    rebuildWebOrders();

    // The list is cleared and refilled on every call, so any earlier selection in it is lost.
    const QList<OpenOrderRow> rows = openOrdersList(m_core.state.book);
    m_openHeading->setText(QStringLiteral("Open orders (%1)").arg(rows.size()));
    m_open->clear();
    for (const OpenOrderRow& r : rows) {
        auto* item = new QListWidgetItem(
            QStringLiteral("%1  %2\n%3    %4")
                .arg(r.serving ? QStringLiteral("🛎") : QStringLiteral("🍽"), r.title, r.detail,
                     r.amount),
            m_open);
        // Stores the table id that the itemClicked handler emits.
        item->setData(Qt::UserRole, r.table);
    }
    // The list is as tall as its rows: the whole view scrolls, not the list.
    m_open->setFixedHeight(rows.isEmpty() ? 0 : int(rows.size()) * 70 + 4);
    m_open->setVisible(!rows.isEmpty());
    m_noOpen->setVisible(rows.isEmpty());
}

void OrdersView::rebuildWebOrders() {
    const QJsonArray& pending = m_core.webOrders.pending();
    // Compact JSON of the whole pending array serves as the key: an unchanged array gives the same
    // string, and the early return below keeps the existing cards.
    const QString key = QString::fromUtf8(QJsonDocument(pending).toJson(QJsonDocument::Compact));
    if (key == m_webShown)
        return; // the cards stay as they are while nothing changed
    m_webShown = key;
    // takeAt(0) repeats until the layout is empty. Deleting each card also deletes its labels and
    // buttons, which ends their connections. A null widget from a non-widget item is a harmless
    // delete.
    while (QLayoutItem* item = m_webLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The heading text is set even when hidden, but it is shown only when at least one order
    // waits.
    m_webHeading->setVisible(!pending.isEmpty());
    m_webHeading->setText(QStringLiteral("🔔 QR orders waiting (%1)").arg(pending.size()));
    const Palette& colours = m_theme.palette();
    // Guests type the names, notes and dishes of these orders: shown as written, never as
    // markup.
    const auto guestText = [](const QString& text, QWidget* card) {
        auto* label = new QLabel(text, card);
        label->setTextFormat(Qt::PlainText);
        return label;
    };
    for (const QJsonValue& v : pending) {
        const QJsonObject order = v.toObject();
        auto* card = new QFrame(m_webCards);
        // The id is read as a JSON number and truncated to an integer. It is used in the object
        // name so the style sheet's selectors reach this card alone.
        const qint64 id = qint64(order.value(QLatin1String("id")).toDouble());
        card->setObjectName(QStringLiteral("webOrder-%1").arg(id));
        card->setStyleSheet(
            QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3;"
                           " border-radius: 10px; }"
                           "QFrame#%1 QLabel { font-size: 15px; }")
                .arg(card->objectName(), colours.panel2.name(), colours.line.name()));
        auto* l = new QVBoxLayout(card);
        auto* head = new QHBoxLayout;
        QString title = QStringLiteral("Table ") +
                        order.value(QLatin1String("table_number")).toVariant().toString();
        const QString customer = order.value(QLatin1String("customer_name")).toString();
        if (!customer.isEmpty())
            title += QStringLiteral("  ·  ") + customer;
        auto* t = guestText(title, card);
        t->setStyleSheet(QStringLiteral("font-weight: 700;"));
        head->addWidget(t, 1);
        // A total sent as a number or a numeric string is parsed alike; any other value gives 0.
        const double total = order.value(QLatin1String("total")).toVariant().toString().toDouble();
        head->addWidget(new QLabel(QLatin1Char('$') + m2(total), card));
        l->addLayout(head);
        for (const QJsonValue& line : order.value(QLatin1String("items")).toArray())
            l->addWidget(guestText(webOrderLineText(line.toObject()), card));
        const QString note = order.value(QLatin1String("note")).toString();
        if (!note.isEmpty())
            l->addWidget(guestText(QStringLiteral("Note: ") + note, card));
        auto* buttons = new QHBoxLayout;
        auto* accept = new QPushButton(QStringLiteral("Accept to table"), card);
        auto* reject = new QPushButton(QStringLiteral("Reject"), card);
        accept->setObjectName(QStringLiteral("acceptWebOrder"));
        reject->setObjectName(QStringLiteral("rejectWebOrder"));
        accept->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: %2; border: none; }")
                .arg(QColor::fromRgba(FixedColours::pay).name(),
                     Theme::textOn(QColor::fromRgba(FixedColours::pay)).name()));
        buttons->addWidget(accept);
        buttons->addWidget(reject);
        l->addLayout(buttons);
        // The order is captured by value, so each button sends the exact object its card was drawn
        // from.
        connect(accept, &QPushButton::clicked, this, [this, order] {
            [[maybe_unused]] auto t = m_core.webOrders.acceptWebOrder(order);
        });
        connect(reject, &QPushButton::clicked, this, [this, order] {
            [[maybe_unused]] auto t = m_core.webOrders.rejectWebOrder(order);
        });
        m_webLayout->addWidget(card);
    }
}

} // namespace kivora
