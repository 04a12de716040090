/*
 * Shows the printer-sharing frame: the LAN address tablets print to, Start and Stop buttons, an
 * auto-start checkbox, and a status line with a coloured dot and error text. All of the visible
 * state is set in redraw(), which reads the relay together with m_address and m_busy. redraw()
 * runs at construction, around each start and stop, at the end of load(), and whenever the relay
 * emits changed. load() fills in the address and the stored auto-start flag. start() awaits the
 * relay and then reloads, while stop() returns at once.
 */
#include "printer_sharing_dialog.h"

#include "device_blocks.h"
#include "printing/printer_relay.h"
#include "shell/overlays.h"
#include "shell/tap_button.h"
#include "shell/theme.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace kivora {

namespace {
const QColor kGreen(0xFF15803D);
} // namespace

PrinterSharingDialog::PrinterSharingDialog(PrinterRelay& relay, const Theme& theme, QWidget* parent)
    : QFrame(parent), m_relay(relay), m_theme(theme) {
    QVBoxLayout* rows = device::dialogFrame(this, theme, QStringLiteral("printerSharing"), 600);
    TapButton* close = device::button(
        QStringLiteral("Close"), 110, [this] { DialogBarrier::finish(this); }, theme);
    close->setObjectName(QStringLiteral("sharingClose"));
    rows->addWidget(device::titleBar(QStringLiteral("Printer sharing"), {close}, theme));

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(12);
    grid->addWidget(device::rowCaption(QStringLiteral("Printer address"), theme), 0, 0,
                    Qt::AlignVCenter);
    m_addressText = new QLabel(this);
    m_addressText->setObjectName(QStringLiteral("sharingAddress"));
    m_addressText->setStyleSheet(QStringLiteral("font-size: 16pt; font-weight: 700;"));
    grid->addWidget(m_addressText, 0, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    // Start and Stop are created with no action; redraw() attaches or clears their actions, so
    // each button works only in the states where it may be used.
    m_start = device::button(QStringLiteral("Start"), 130, {}, theme, kGreen);
    m_start->setObjectName(QStringLiteral("sharingStart"));
    m_stop = device::button(QStringLiteral("Stop"), 130, {}, theme);
    m_stop->setObjectName(QStringLiteral("sharingStop"));
    buttons->addWidget(m_start);
    buttons->addWidget(m_stop);
    buttons->addStretch(1);
    grid->addLayout(buttons, 1, 1);
    m_auto = device::checkBox(
        QStringLiteral("Automatically turn on Printer sharing"), false,
        [this](bool on) { [[maybe_unused]] auto t = m_relay.setAutoStart(on); }, theme);
    m_auto->setObjectName(QStringLiteral("sharingAuto"));
    grid->addWidget(m_auto, 2, 1);
    grid->addWidget(device::rowCaption(QStringLiteral("Status"), theme), 3, 0, Qt::AlignVCenter);
    auto* status = new QHBoxLayout;
    m_dot = new QLabel(QStringLiteral("●"), this);
    m_dot->setObjectName(QStringLiteral("sharingDot"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("sharingStatus"));
    m_status->setWordWrap(true);
    m_status->setStyleSheet(QStringLiteral("font-size: 15px;"));
    status->addWidget(m_dot);
    status->addWidget(m_status, 1);
    grid->addLayout(status, 3, 1);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("sharingError"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(
        QStringLiteral("color: %1; font-size: 14px;").arg(device::errorColour(theme).name()));
    grid->addWidget(m_error, 4, 1);
    grid->setColumnStretch(1, 1);
    rows->addLayout(grid);
    auto* note = new QLabel(
        QStringLiteral("Note: This feature is used for printing of receipt from your tablet. The "
                       "tablet sends to the address above on port 9100; this machine passes it "
                       "to the receipt printer set under Printer setup."),
        this);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("font-size: 13px; color: %1;")
                            .arg(theme.palette().text60.name(QColor::HexArgb)));
    rows->addWidget(note);
    // The dialog is the connection's context, so the connection ends when the dialog is destroyed.
    connect(&relay, &PrinterRelay::changed, this, &PrinterSharingDialog::redraw);
    redraw();
}

QCoro::Task<> PrinterSharingDialog::load() {
    // The dialog can be closed and deleted while the coroutine is suspended, so the guard is
    // checked after each co_await before any member is touched.
    QPointer<PrinterSharingDialog> self(this);
    // The address the relay reports is preferred, and the lookup is the fallback. If both are
    // empty, redraw() shows "not connected" in the error colour and leaves Start without an
    // action.
    m_address = m_relay.lanAddress() ? m_relay.lanAddress() : PrinterRelay::findLanAddress();
    const bool autoOn = co_await m_relay.autoStart();
    if (!self)
        co_return;
    const QSignalBlocker quiet(m_auto); // showing the stored flag is not a change of it
    m_auto->setChecked(autoOn);
    redraw();
}

QCoro::Task<> PrinterSharingDialog::start() {
    QPointer<PrinterSharingDialog> self(this);
    // Both buttons lose their actions while this is set, so a second tap during the await cannot
    // start the relay twice.
    m_busy = true;
    redraw();
    co_await m_relay.start();
    if (!self)
        co_return;
    m_busy = false;
    redraw();
    // Reloads so the address and flag reflect what the relay reports after starting.
    co_await load();
}

// m_busy is set and cleared within this one call, so it has an effect only while m_relay.stop()
// runs.
void PrinterSharingDialog::stop() {
    m_busy = true;
    redraw();
    m_relay.stop();
    m_busy = false;
    redraw();
}

void PrinterSharingDialog::redraw() {
    const bool running = m_relay.running();
    m_addressText->setText(m_address.value_or(QStringLiteral("not connected to a network")));
    m_addressText->setStyleSheet(
        QStringLiteral("font-size: 16pt; font-weight: 700; %1")
            .arg(m_address
                     ? QString()
                     : QStringLiteral("color: %1;").arg(device::errorColour(m_theme).name())));
    // Start needs all three conditions: the relay stopped, nothing pending, and a known address.
    // An empty std::function clears the action.
    device::setAction(m_start,
                      !running && !m_busy && m_address
                          ? std::function<void()>([this] { [[maybe_unused]] auto t = start(); })
                          : std::function<void()>(),
                      m_theme);
    device::setAction(m_stop,
                      running && !m_busy ? std::function<void()>([this] { stop(); })
                                         : std::function<void()>(),
                      m_theme);
    // The dot's running or idle colour is passed through readableOn against the panel colour so
    // that it stays visible on the current theme.
    m_dot->setStyleSheet(QStringLiteral("font-size: 18px; color: %1;")
                             .arg(Theme::readableOn(QColor::fromRgba(running ? FixedColours::running
                                                                             : FixedColours::idle),
                                                    m_theme.palette().panel)
                                      .name()));
    QString text = QStringLiteral("Printer sharing inactive");
    if (running) {
        // The address shown prefers the relay's own, then the loaded one, then "?". The port comes
        // from the relay rather than a fixed value.
        text = QStringLiteral("Printer sharing active on %1:%2")
                   .arg(m_relay.lanAddress().value_or(m_address.value_or(QStringLiteral("?"))))
                   .arg(m_relay.listeningPort());
        // The relayed count is added only once at least one receipt has passed through.
        if (m_relay.relayed() > 0)
            text += QStringLiteral("  —  %1 receipt(s) relayed").arg(m_relay.relayed());
    }
    m_status->setText(text);
    // The error row is hidden whenever the relay has no last error, so it takes up no space.
    m_error->setText(m_relay.lastError().value_or(QString()));
    m_error->setVisible(m_relay.lastError().has_value());
}

} // namespace kivora
