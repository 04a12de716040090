#pragma once

#include <QCoroTask>

namespace kivora {

class Launcher;
class SellingState;

// "Manage Store": asks the server for a one-time sign-in link to the management web and opens
// it in the system's browser. Selling does not depend on it: without a network the staff get
// an explanation and carry on.
class ManagementWeb {
public:
    ManagementWeb(SellingState& state, Launcher& launcher) : m_s(state), m_launcher(launcher) {}

    QCoro::Task<> open();

private:
    SellingState& m_s;
    Launcher& m_launcher;
};

} // namespace kivora
