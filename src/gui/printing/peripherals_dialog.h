#pragma once

#include <QCoroTask>
#include <QFrame>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;

namespace kivora {

class PoleDisplay;
class TapButton;
class Theme;

// "Peripherals setting": the serial port of the customer pole display, a test line, and Save,
// which stores the choice and opens the port again.
class PeripheralsDialog : public QFrame {
    Q_OBJECT
public:
    PeripheralsDialog(PoleDisplay& pole, const Theme& theme, QWidget* parent = nullptr);
    QCoro::Task<> load();

private:
    QCoro::Task<> test();
    QCoro::Task<> save();
    void redraw();

    PoleDisplay& m_pole;
    const Theme& m_theme;
    bool m_loading = true;
    QStringList m_ports;
    TapButton* m_save;
    QLabel* m_loadingText;
    QCheckBox* m_default;
    QComboBox* m_port;
    TapButton* m_test;
    QLabel* m_none;
    QLabel* m_defaultHint;
    QLabel* m_result;
};

} // namespace kivora
