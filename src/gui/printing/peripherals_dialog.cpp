/*
 * Builds the dialog for the customer pole display and keeps it in step with the display's stored
 * settings. It starts in the loading state with Save disabled. load asks the display for its
 * ports, the saved port and the default flag, fills the controls with their signals blocked, then
 * clears the flag. redraw derives every control's state from that flag, the check box and the port
 * list. test and save read the same controls to pick a port, and each guards with a QPointer
 * because the dialog can close while they wait.
 */
#include "peripherals_dialog.h"

#include "device_blocks.h"
#include "printing/pole_display.h"
#include "shell/overlays.h"
#include "shell/tap_button.h"
#include "shell/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace kivora {

namespace {
// The fill for Save; device::button records it, so the caption gets the text colour that reads on
// it.
const QColor kGreen(0xFF15803D);

QLabel* hint(const QString& name, const Theme& theme, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("font-size: 14px; color: %1;")
                         .arg(theme.palette().text70.name(QColor::HexArgb)));
    return l;
}
} // namespace

PeripheralsDialog::PeripheralsDialog(PoleDisplay& pole, const Theme& theme, QWidget* parent)
    : QFrame(parent), m_pole(pole), m_theme(theme) {
    QVBoxLayout* rows = device::dialogFrame(this, theme, QStringLiteral("peripherals"), 640);
    // Created without an action, so it starts disabled; redraw gives it one once loading ends.
    m_save = device::button(QStringLiteral("Save"), 110, {}, theme, kGreen);
    m_save->setObjectName(QStringLiteral("periphSave"));
    TapButton* close = device::button(
        QStringLiteral("Close"), 110, [this] { DialogBarrier::finish(this); }, theme);
    close->setObjectName(QStringLiteral("periphClose"));
    rows->addWidget(
        device::titleBar(QStringLiteral("Peripherals setting"), {m_save, close}, theme));
    auto* section = new QLabel(QStringLiteral("Display Price - VFD"), this);
    section->setStyleSheet(QStringLiteral("font-size: 15pt; font-weight: 700;"));
    rows->addWidget(section);
    m_loadingText = new QLabel(QStringLiteral("⟳  Looking for serial ports…"), this);
    m_loadingText->setObjectName(QStringLiteral("periphLoading"));
    rows->addWidget(m_loadingText);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(10);
    grid->addWidget(device::rowCaption(QStringLiteral("Configuration:"), theme), 0, 0,
                    Qt::AlignVCenter);
    m_default = device::checkBox(
        QStringLiteral("Use default"), false, [this](bool) { redraw(); }, theme);
    m_default->setObjectName(QStringLiteral("useDefault"));
    grid->addWidget(m_default, 0, 1);
    grid->addWidget(device::rowCaption(QStringLiteral("Port No:"), theme), 1, 0, Qt::AlignVCenter);
    auto* portRow = new QHBoxLayout;
    m_port = new QComboBox(this);
    m_port->setObjectName(QStringLiteral("portBox"));
    m_port->setMinimumSize(260, 44);
    const Palette& colours = theme.palette();
    m_port->setStyleSheet(
        QStringLiteral("QComboBox { font-size: 16px; padding: 0 12px; "
                       "background: %1; color: %2; border: 1px solid %3; "
                       "border-radius: 8px; } QComboBox:disabled { color: %4; }"
                       "QComboBox QAbstractItemView { background: %5; color: "
                       "%2; }")
            .arg(colours.inputBackground.name(QColor::HexArgb), colours.text.name(QColor::HexArgb),
                 colours.line.name(QColor::HexArgb), colours.text38.name(QColor::HexArgb),
                 colours.panel.name(QColor::HexArgb)));
    // A port change only redraws; load blocks this signal while it refills the list.
    connect(m_port, &QComboBox::currentIndexChanged, this, [this] { redraw(); });
    portRow->addWidget(m_port, 1);
    m_test = device::button(
        QStringLiteral("Test"), 110, [this] { [[maybe_unused]] auto t = test(); }, theme);
    m_test->setObjectName(QStringLiteral("portTest"));
    portRow->addWidget(m_test);
    grid->addLayout(portRow, 1, 1);
    grid->setColumnStretch(1, 1);
    rows->addLayout(grid);
    m_none = hint(QStringLiteral("noPorts"), theme, this);
    m_none->setText(QStringLiteral("No COM port found on this machine. Plug the display in, then "
                                   "reopen this window."));
    rows->addWidget(m_none);
    m_defaultHint = hint(QStringLiteral("defaultHint"), theme, this);
    rows->addWidget(m_defaultHint);
    m_result = new QLabel(this);
    m_result->setObjectName(QStringLiteral("testResult"));
    m_result->setWordWrap(true);
    m_result->hide();
    rows->addWidget(m_result);
    QLabel* note = hint(QStringLiteral("periphNote"), theme, this);
    note->setText(QStringLiteral("Note: the customer display shows the item just rung up and the "
                                 "amount due, so the guest can see a wrong tap straight away."));
    rows->addWidget(note);
    // With m_loading still true, this shows the loading line and disables Save and the port box.
    redraw();
}

QCoro::Task<> PeripheralsDialog::load() {
    // The dialog may be closed while any of these is on its way.
    QPointer<PeripheralsDialog> self(this);
    // Three queries in turn, each followed by a check that the dialog still exists before the next
    // one.
    const QStringList ports = co_await m_pole.listPorts();
    if (!self)
        co_return;
    const auto saved = co_await m_pole.savedPort();
    if (!self)
        co_return;
    const bool useDefault = co_await m_pole.usesDefault();
    if (!self)
        co_return;
    // Kept apart from the box, so redraw and test can name the first port even while the box is
    // disabled.
    m_ports = ports;
    {
        const QSignalBlocker quiet(m_port);
        m_port->clear();
        m_port->addItems(ports);
        // With no port selected the placeholder shows: "no port" for an empty list, "select"
        // otherwise. A saved port the list no longer has gives index -1, so the placeholder shows
        // then too.
        m_port->setPlaceholderText(ports.isEmpty() ? QStringLiteral("no port")
                                                   : QStringLiteral("select"));
        // The saved port is offered only while the machine still has it.
        m_port->setCurrentIndex(saved ? int(ports.indexOf(*saved)) : -1);
    }
    {
        const QSignalBlocker quiet(m_default);
        // Blocked so that restoring the stored flag does not run the toggle's redraw early.
        m_default->setChecked(useDefault);
    }
    // The flag is cleared before the final redraw, which is what enables Save.
    m_loading = false;
    redraw();
}

void PeripheralsDialog::redraw() {
    const bool useDefault = m_default->isChecked();
    m_loadingText->setVisible(m_loading);
    // While loading, Save gets an empty function, which setAction turns into a disabled, dimmed
    // button.
    device::setAction(m_save, m_loading ? std::function<void()>() : std::function<void()>([this] {
                          [[maybe_unused]] auto t = save();
                      }),
                      m_theme);
    // Under "use default" the pick is ignored, so the box is disabled.
    m_port->setEnabled(!m_loading && !useDefault);
    m_none->setVisible(!m_loading && m_ports.isEmpty());
    m_defaultHint->setVisible(!m_loading && useDefault);
    // For ports COM3 and COM5 this reads "Use default: the first COM port (COM3)."
    m_defaultHint->setText(m_ports.isEmpty()
                               ? QStringLiteral("Use default: the first COM port — none found yet.")
                               : QStringLiteral("Use default: the first COM port (") +
                                     m_ports.first() + QStringLiteral(")."));
}

QCoro::Task<> PeripheralsDialog::test() {
    QPointer<PeripheralsDialog> self(this);
    std::optional<QString> port;
    // With "use default" this takes the first port found, or none when there is none; otherwise it
    // takes the picked entry, where index -1 means no pick.
    if (m_default->isChecked()) {
        if (!m_ports.isEmpty())
            port = m_ports.first();
    } else if (m_port->currentIndex() >= 0) {
        port = m_port->currentText();
    }
    QString text;
    bool ok = false;
    if (!port) {
        text = QStringLiteral("Pick a port first.");
    } else if (const auto error =
                   co_await m_pole.show(QStringLiteral("TEST"), QStringLiteral("123.45"), port)) {
        // An error text from the display is shown as it is; an empty result means the line went
        // out.
        text = *error;
    } else {
        ok = true;
        text = QStringLiteral("Sent a test line to ") + *port + QLatin1Char('.');
    }
    // The dialog can only be gone after the await, so the check sits before any widget is touched.
    if (!self)
        co_return;
    m_result->setText(text);
    m_result->setStyleSheet(
        QStringLiteral("font-size: 15px; font-weight: 600; color: %1;")
            .arg((ok ? device::successColour(m_theme) : device::errorColour(m_theme)).name()));
    m_result->show();
}

QCoro::Task<> PeripheralsDialog::save() {
    QPointer<PeripheralsDialog> self(this);
    const bool useDefault = m_default->isChecked();
    std::optional<QString> port;
    // Under "use default", or with nothing picked, the port goes out empty beside the flag.
    if (!useDefault && m_port->currentIndex() >= 0)
        port = m_port->currentText();
    // The display is the till's own and outlives the dialog, which may close meanwhile.
    PoleDisplay& pole = m_pole;
    co_await pole.save(port, useDefault);
    // The display reloads the stored choice before the dialog closes.
    co_await pole.load();
    // Finishes with true only if the dialog still exists; the display work above runs either way.
    if (self)
        DialogBarrier::finish(this, true);
}

} // namespace kivora
