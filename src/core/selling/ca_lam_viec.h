#pragma once

#include <QCoroTask>
#include <QDateTime>

namespace kivora {

class SellingState;

// The shift of this selling screen: it starts when the screen is created after sign-in, and
// a store can ask for an explicit start with an opening float before the first sale.
class CaLamViec {
public:
    explicit CaLamViec(SellingState& state);

    QDateTime openedAt() const { return m_openedAt; }
    bool started() const { return m_started; }
    double openingFloat() const { return m_openingFloat; }

    // True when the caller must stop: the store asks for a shift start and none was made (the
    // start-shift dialog is shown first).
    QCoro::Task<bool> chuaMoCa();
    QCoro::Task<> moCa();

private:
    SellingState& m_s;
    QDateTime m_openedAt;
    bool m_started = false;
    double m_openingFloat = 0;
};

} // namespace kivora
