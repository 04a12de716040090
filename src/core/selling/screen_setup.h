#pragma once

#include <QCoroTask>

namespace kivora {

class GuestDisplay;
class ScreenSettings;
class SellingState;

// The settings menu's "Enable customer display": switches the guest-facing screen and says
// which way it went, or that the switch could not be saved (it then stays as it was). Turning
// it on with no second screen attached says so and changes nothing.
QCoro::Task<> toggleCustomerDisplay(SellingState& s, ScreenSettings& settings,
                                    GuestDisplay& display);
// The settings menu's "Sync setup": asks for the auto-sync interval and stores it as typed;
// a read or write that fails is told, never taken for "Saved.".
QCoro::Task<> setUpSync(SellingState& s, ScreenSettings& settings);

} // namespace kivora
