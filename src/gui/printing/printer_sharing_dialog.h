#pragma once

#include <QCoroTask>
#include <QFrame>
#include <optional>

class QCheckBox;
class QLabel;

namespace kivora {

class PrinterRelay;
class TapButton;
class Theme;

// "Printer sharing": the address tablets print to, Start and Stop, the automatic start, and
// the relay's state, drawn again whenever the relay reports a change.
class PrinterSharingDialog : public QFrame {
    Q_OBJECT
public:
    PrinterSharingDialog(PrinterRelay& relay, const Theme& theme, QWidget* parent = nullptr);
    QCoro::Task<> load();

private:
    QCoro::Task<> start();
    void stop();
    void redraw();

    PrinterRelay& m_relay;
    const Theme& m_theme;
    std::optional<QString> m_address;
    bool m_busy = false;
    QLabel* m_addressText;
    TapButton* m_start;
    TapButton* m_stop;
    QCheckBox* m_auto;
    QLabel* m_dot;
    QLabel* m_status;
    QLabel* m_error;
};

} // namespace kivora
