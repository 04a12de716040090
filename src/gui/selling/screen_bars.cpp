/*
 * Builds the bars around the selling views: a table action bar over the selling core's table
 * commands, a bottom bar that turns its buttons into signals, a red connection band, and a status
 * strip that stacks a quiet page, that band and a write-failure notice. TableActionBar follows the
 * core's current table and serving flag only when its owner calls refresh. StatusStrip picks its
 * page in showState and passes the band's checkAgain on as its own signal.
 */
#include "screen_bars.h"

#include "selling/selling_core.h"
#include "shell/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>

namespace kivora {

namespace {
// The shared look of bar buttons: no focus, so a tap does not take keyboard focus from the views,
// a pointing cursor and at least 44 pixels of height. TableActionBar::refresh repeats this same
// style text for the plain serving button.
QPushButton* barButton(const QString& text, const QString& name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(44);
    b->setStyleSheet(QStringLiteral("QPushButton { padding: 4px 14px; font-size: 15px;"
                                    " min-height: 34px; }"));
    return b;
}
} // namespace

TableActionBar::TableActionBar(SellingCore& core, const Theme& theme, QWidget* parent)
    : QWidget(parent), m_core(core), m_theme(theme) {
    setObjectName(QStringLiteral("tableActionBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 4, 10, 4);
    m_table = new QLabel(this);
    m_table->setObjectName(QStringLiteral("actionBarTable"));
    m_table->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 700;"));
    layout->addWidget(m_table);
    layout->addStretch(1);
    m_serving = barButton(QStringLiteral("Serving"), QStringLiteral("servingButton"), this);
    auto* join = barButton(QStringLiteral("Join Table"), QStringLiteral("joinTable"), this);
    auto* change = barButton(QStringLiteral("Change Table"), QStringLiteral("changeTable"), this);
    join->setToolTip(QStringLiteral("Merge another table into this one"));
    change->setToolTip(QStringLiteral("Move this order to a different table"));
    layout->addWidget(m_serving);
    layout->addWidget(join);
    layout->addWidget(change);
    // The click only toggles the core's flag; the button's caption, tooltip and colour follow at
    // the next refresh.
    connect(m_serving, &QPushButton::clicked, this, [this] { m_core.tables.toggleServing(); });
    connect(join, &QPushButton::clicked, this,
            [this] { [[maybe_unused]] auto t = m_core.tables.joinTable(); });
    connect(change, &QPushButton::clicked, this,
            [this] { [[maybe_unused]] auto t = m_core.tables.changeTable(); });
}

void TableActionBar::refresh() {
    const bool serving = m_core.state.peek().serving;
    m_table->setText(QStringLiteral("Table %1").arg(m_core.state.current()));
    // The dot marks the serving state in the text as well as by colour.
    m_serving->setText(serving ? QStringLiteral("● Serving") : QStringLiteral("Serving"));
    m_serving->setToolTip(m_core.tables.servingTooltip());
    const QColor fill = m_theme.palette().tileServing;
    // While serving, the button is filled with the theme's tileServing colour, with text in
    // Theme::textOn for that fill; otherwise it returns to the plain barButton style.
    const QString style =
        serving
            ? QStringLiteral("QPushButton { padding: 4px 14px; font-size: 15px; min-height: 34px;"
                             " background: %1; color: %2; border: none; }")
                  .arg(fill.name(), Theme::textOn(fill).name())
            : QStringLiteral("QPushButton { padding: 4px 14px; font-size: 15px;"
                             " min-height: 34px; }");
    // Setting a style sheet makes Qt restyle the widget, so it is set only when the text differs
    // and refresh can be called often.
    if (m_serving->styleSheet() != style)
        m_serving->setStyleSheet(style);
}

BottomBar::BottomBar(const QString& storeLabel, const Theme& theme, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("bottomBar"));
    // A plain QWidget paints a style-sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("QWidget#bottomBar { background: %1; }").arg(theme.palette().panel.name()));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    auto* lock = barButton(QStringLiteral("Lock the till"), QStringLiteral("lockButton"), this);
    auto* sync = barButton(QStringLiteral("Synchronize data"), QStringLiteral("syncButton"), this);
    auto* store = new QLabel(storeLabel, this);
    store->setObjectName(QStringLiteral("storeLabel"));
    store->setTextFormat(Qt::PlainText); // the store's name as head office wrote it
    store->setAlignment(Qt::AlignCenter);
    store->setStyleSheet(
        QStringLiteral("color: %1;").arg(theme.palette().text60.name(QColor::HexArgb)));
    auto* keyboard =
        barButton(QStringLiteral("On-screen keyboard"), QStringLiteral("keyboardButton"), this);
    auto* minimize = barButton(QStringLiteral("Minimize"), QStringLiteral("minimizeButton"), this);
    layout->addWidget(lock);
    layout->addWidget(sync);
    // The store label takes all spare width, which places its centred text between the buttons on
    // either side.
    layout->addWidget(store, 1);
    layout->addWidget(keyboard);
    layout->addWidget(minimize);
    // Each button only re-emits a signal; the owner decides what lock, sync, keyboard and minimize
    // do.
    connect(lock, &QPushButton::clicked, this, &BottomBar::lockClicked);
    connect(sync, &QPushButton::clicked, this, &BottomBar::syncClicked);
    connect(keyboard, &QPushButton::clicked, this, &BottomBar::keyboardClicked);
    connect(minimize, &QPushButton::clicked, this, &BottomBar::minimizeClicked);
}

ConnectionBand::ConnectionBand(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("connectionBand"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#connectionBand { background: #C62828; }"
                                 "QWidget#connectionBand QLabel { color: white; font-size: 14px;"
                                 " font-weight: 600; }"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 3, 12, 3);
    auto* icon = new QLabel(QStringLiteral("⚠"), this);
    layout->addWidget(icon);
    auto* text = new QLabel(
        QStringLiteral("NO CONNECTION TO THE SERVER — selling still works, invoices are queued "
                       "and will upload automatically. Check the cable / wifi."),
        this);
    // One line whatever the width: a wrapping label would make the whole window taller.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The tooltip keeps the whole message, which the ignored horizontal policy can cut short on a
    // narrow window.
    text->setToolTip(text->text());
    layout->addWidget(text, 1);
    auto* again = new QPushButton(QStringLiteral("Check again"), this);
    again->setObjectName(QStringLiteral("checkAgain"));
    again->setFocusPolicy(Qt::NoFocus);
    again->setStyleSheet(QStringLiteral("QPushButton { background: white; color: #C62828;"
                                        " border: none; font-weight: 700; padding: 4px 16px; }"));
    layout->addWidget(again);
    connect(again, &QPushButton::clicked, this, &ConnectionBand::checkAgain);
}

StatusStrip::StatusStrip(const Theme& theme, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("statusStrip"));
    m_pages = new QStackedLayout(this);
    m_quiet = new QWidget(this);
    m_quiet->setObjectName(QStringLiteral("statusQuiet"));
    m_quiet->setAttribute(Qt::WA_StyledBackground);
    m_quiet->setStyleSheet(
        QStringLiteral("QWidget#statusQuiet { background: %1; }"
                       "QWidget#statusQuiet QLabel { color: %2; }")
            .arg(theme.palette().panel.name(), theme.palette().text60.name(QColor::HexArgb)));
    auto* quietLayout = new QHBoxLayout(m_quiet);
    quietLayout->setContentsMargins(16, 0, 16, 0);
    quietLayout->addStretch(1);
    quietLayout->addWidget(new QLabel(QStringLiteral("● Connected to the server"), m_quiet));
    m_band = new ConnectionBand(this);
    m_writes = new QWidget(this);
    m_writes->setObjectName(QStringLiteral("writeFailureNotice"));
    m_writes->setAttribute(Qt::WA_StyledBackground);
    m_writes->setStyleSheet(
        // A deep orange that white reads on at 4.5:1 or better.
        QStringLiteral("QWidget#writeFailureNotice { background: #C2410C; }"
                       "QWidget#writeFailureNotice QLabel { color: white; font-size: 14px;"
                       " font-weight: 700; }"));
    auto* writesLayout = new QHBoxLayout(m_writes);
    writesLayout->setContentsMargins(16, 3, 12, 3);
    writesLayout->addWidget(new QLabel(QStringLiteral("⚠"), m_writes));
    m_writesText = new QLabel(m_writes);
    m_writesText->setObjectName(QStringLiteral("writeFailureText"));
    m_writesText->setTextFormat(Qt::PlainText); // the database's own words are in it
    m_writesText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    writesLayout->addWidget(m_writesText, 1);
    // A QStackedLayout shows its first page, so the strip stays quiet until showState picks
    // another.
    m_pages->addWidget(m_quiet);
    m_pages->addWidget(m_band);
    m_pages->addWidget(m_writes);
    // The tallest page sets the height for good.
    setFixedHeight(std::max(m_band->sizeHint().height(), m_writes->sizeHint().height()));
    // Owners connect only to the strip; the band's button reaches them through this forward.
    connect(m_band, &ConnectionBand::checkAgain, this, &StatusStrip::checkAgain);
}

void StatusStrip::showState(bool online, const QString& failingWrites) {
    // The text is set on every call, so an empty failingWrites clears the notice even while
    // another page shows.
    m_writesText->setText(failingWrites);
    m_writesText->setToolTip(failingWrites);
    // Failing writes outrank being offline, which outranks the quiet page: offline with a write
    // failure shows the orange notice, and once the failure text is empty while still offline, the
    // red band.
    QWidget* page = !failingWrites.isEmpty() ? m_writes : !online ? m_band : m_quiet;
    if (m_pages->currentWidget() != page)
        m_pages->setCurrentWidget(page);
}

} // namespace kivora
