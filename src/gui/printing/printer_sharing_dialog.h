#pragma once

#include <QCoroTask>
#include <QFrame>
#include <optional>

class QCheckBox;
class QLabel;

namespace kivora {

class ChiaMayIn;
class NutBam;
class PosMau;

// "Printer sharing": the address tablets print to, Start and Stop, the automatic start, and
// the relay's state, drawn again whenever the relay reports a change.
class HopChiaMayIn : public QFrame {
    Q_OBJECT
public:
    HopChiaMayIn(ChiaMayIn& relay, const PosMau& mau, QWidget* parent = nullptr);
    QCoro::Task<> load();

private:
    QCoro::Task<> start();
    void stop();
    void redraw();

    ChiaMayIn& m_relay;
    const PosMau& m_mau;
    std::optional<QString> m_address;
    bool m_busy = false;
    QLabel* m_addressText;
    NutBam* m_start;
    NutBam* m_stop;
    QCheckBox* m_auto;
    QLabel* m_dot;
    QLabel* m_status;
    QLabel* m_error;
};

} // namespace kivora
