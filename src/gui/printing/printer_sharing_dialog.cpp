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

HopChiaMayIn::HopChiaMayIn(ChiaMayIn& relay, const PosMau& mau, QWidget* parent)
    : QFrame(parent), m_relay(relay), m_mau(mau) {
    QVBoxLayout* rows = device::hop(this, mau, QStringLiteral("printerSharing"), 600);
    NutBam* close = device::nut(
        QStringLiteral("Close"), 110, [this] { HopThoai::dong(this); }, mau);
    close->setObjectName(QStringLiteral("sharingClose"));
    rows->addWidget(device::thanh(QStringLiteral("Printer sharing"), {close}, mau));

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(12);
    grid->addWidget(device::nhanChu(QStringLiteral("Printer address"), mau), 0, 0,
                    Qt::AlignVCenter);
    m_addressText = new QLabel(this);
    m_addressText->setObjectName(QStringLiteral("sharingAddress"));
    m_addressText->setStyleSheet(QStringLiteral("font-size: 16pt; font-weight: 700;"));
    grid->addWidget(m_addressText, 0, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_start = device::nut(QStringLiteral("Start"), 130, {}, mau, kGreen);
    m_start->setObjectName(QStringLiteral("sharingStart"));
    m_stop = device::nut(QStringLiteral("Stop"), 130, {}, mau);
    m_stop->setObjectName(QStringLiteral("sharingStop"));
    buttons->addWidget(m_start);
    buttons->addWidget(m_stop);
    buttons->addStretch(1);
    grid->addLayout(buttons, 1, 1);
    m_auto = device::danhDau(
        QStringLiteral("Automatically turn on Printer sharing"), false,
        [this](bool on) { [[maybe_unused]] auto t = m_relay.datTuBat(on); }, mau);
    m_auto->setObjectName(QStringLiteral("sharingAuto"));
    grid->addWidget(m_auto, 2, 1);
    grid->addWidget(device::nhanChu(QStringLiteral("Status"), mau), 3, 0, Qt::AlignVCenter);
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
        QStringLiteral("color: %1; font-size: 14px;").arg(device::mauLoi(mau).name()));
    grid->addWidget(m_error, 4, 1);
    grid->setColumnStretch(1, 1);
    rows->addLayout(grid);
    auto* note = new QLabel(
        QStringLiteral("Note: This feature is used for printing of receipt from your tablet. The "
                       "tablet sends to the address above on port 9100; this machine passes it "
                       "to the receipt printer set under Printer setup."),
        this);
    note->setWordWrap(true);
    note->setStyleSheet(
        QStringLiteral("font-size: 13px; color: %1;").arg(mau.bo().chu60.name(QColor::HexArgb)));
    rows->addWidget(note);
    connect(&relay, &ChiaMayIn::changed, this, &HopChiaMayIn::redraw);
    redraw();
}

QCoro::Task<> HopChiaMayIn::load() {
    QPointer<HopChiaMayIn> self(this);
    m_address = m_relay.lanAddress() ? m_relay.lanAddress() : ChiaMayIn::diaChiLan();
    const bool autoOn = co_await m_relay.tuBat();
    if (!self)
        co_return;
    const QSignalBlocker quiet(m_auto); // showing the stored flag is not a change of it
    m_auto->setChecked(autoOn);
    redraw();
}

QCoro::Task<> HopChiaMayIn::start() {
    QPointer<HopChiaMayIn> self(this);
    m_busy = true;
    redraw();
    co_await m_relay.batDau();
    if (!self)
        co_return;
    m_busy = false;
    redraw();
    co_await load();
}

void HopChiaMayIn::stop() {
    m_busy = true;
    redraw();
    m_relay.dungLai();
    m_busy = false;
    redraw();
}

void HopChiaMayIn::redraw() {
    const bool running = m_relay.running();
    m_addressText->setText(m_address.value_or(QStringLiteral("not connected to a network")));
    m_addressText->setStyleSheet(
        QStringLiteral("font-size: 16pt; font-weight: 700; %1")
            .arg(m_address ? QString()
                           : QStringLiteral("color: %1;").arg(device::mauLoi(m_mau).name())));
    device::datHanhDong(m_start,
                        !running && !m_busy && m_address
                            ? std::function<void()>([this] { [[maybe_unused]] auto t = start(); })
                            : std::function<void()>(),
                        m_mau);
    device::datHanhDong(m_stop,
                        running && !m_busy ? std::function<void()>([this] { stop(); })
                                           : std::function<void()>(),
                        m_mau);
    m_dot->setStyleSheet(QStringLiteral("font-size: 18px; color: %1;")
                             .arg(running ? QStringLiteral("#22C55E") : QStringLiteral("#9CA3AF")));
    QString text = QStringLiteral("Printer sharing inactive");
    if (running) {
        text = QStringLiteral("Printer sharing active on %1:%2")
                   .arg(m_relay.lanAddress().value_or(m_address.value_or(QStringLiteral("?"))))
                   .arg(m_relay.listeningPort());
        if (m_relay.relayed() > 0)
            text += QStringLiteral("  —  %1 receipt(s) relayed").arg(m_relay.relayed());
    }
    m_status->setText(text);
    m_error->setText(m_relay.lastError().value_or(QString()));
    m_error->setVisible(m_relay.lastError().has_value());
}

} // namespace kivora
