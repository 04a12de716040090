#pragma once

#include <QCoroTask>
#include <QFrame>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;

namespace kivora {

class ManHinhGia;
class NutBam;
class PosMau;

// "Peripherals setting": the serial port of the customer pole display, a test line, and Save,
// which stores the choice and opens the port again.
class HopThietBi : public QFrame {
    Q_OBJECT
public:
    HopThietBi(ManHinhGia& pole, const PosMau& mau, QWidget* parent = nullptr);
    QCoro::Task<> load();

private:
    QCoro::Task<> test();
    QCoro::Task<> save();
    void redraw();

    ManHinhGia& m_pole;
    const PosMau& m_mau;
    bool m_loading = true;
    QStringList m_ports;
    NutBam* m_save;
    QLabel* m_loadingText;
    QCheckBox* m_default;
    QComboBox* m_port;
    NutBam* m_test;
    QLabel* m_none;
    QLabel* m_defaultHint;
    QLabel* m_result;
};

} // namespace kivora
