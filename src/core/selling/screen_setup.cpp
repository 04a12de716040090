/*
 * Two settings-menu actions, each of which reads a stored setting, acts on it and reports the
 * outcome in the message bar. Each takes a liveness handle from the selling state first and checks
 * it after every await, so the port is never touched once the screen has closed. Database failures
 * are logged and reported to staff rather than propagated.
 */
#include "screen_setup.h"

#include "guest_display.h"
#include "platform/diagnostics.h"
#include "prompt_port.h"
#include "screen_settings.h"
#include "selling_state.h"

namespace kivora {

QCoro::Task<> toggleCustomerDisplay(SellingState& s, ScreenSettings& settings,
                                    GuestDisplay& display) {
    const auto alive = s.alive();
    bool on = false;
    try {
        // The new value is the opposite of what is stored, not of the display's current state.
        on = !co_await settings.secondScreen();
        if (alive.expired())
            co_return;
        // This is checked before saving, so turning on with no screen leaves the stored setting
        // unchanged; turning off never needs a screen.
        if (on && !display.screenAttached()) {
            s.port().snack(QStringLiteral(
                "Customer display: no second screen is connected — plug one in, then turn it on"));
            co_return;
        }
        co_await settings.setSecondScreen(on);
    } catch (...) {
        qCWarning(lcSelling).noquote() << "toggleCustomerDisplay:" << currentError();
        if (!alive.expired())
            s.port().snack(QStringLiteral("Customer display not changed: ") + currentReason());
        co_return;
    }
    if (alive.expired())
        co_return;
    // The display is switched only after the write succeeded, so a failed save leaves both the
    // setting and the screen as they were.
    display.setSwitchedOn(on);
    s.port().snack(QStringLiteral("Customer display: ") +
                   (on ? QStringLiteral("TURNED ON") : QStringLiteral("TURNED OFF")));
}

QCoro::Task<> setUpSync(SellingState& s, ScreenSettings& settings) {
    const auto alive = s.alive();
    QString now;
    try {
        now = co_await settings.syncInterval();
    } catch (...) {
        qCWarning(lcSelling).noquote() << "setUpSync:" << currentError();
        if (!alive.expired())
            s.port().snack(QStringLiteral("Could not read the sync setup: ") + currentReason());
        co_return;
    }
    if (alive.expired())
        co_return;
    // The current value is prefilled; the answer is stored as typed, with no check that it is a
    // number.
    const auto typed =
        co_await s.port().askText({.title = QStringLiteral("Sync setup"),
                                   .text = now,
                                   .hint = QStringLiteral("Auto-sync interval (seconds)"),
                                   .maxLines = 3});
    // Cancel leaves the setting untouched and shows nothing.
    if (alive.expired() || !typed)
        co_return;
    try {
        co_await settings.setSyncInterval(*typed);
    } catch (...) {
        qCWarning(lcSelling).noquote() << "setUpSync:" << currentError();
        if (!alive.expired())
            s.port().snack(QStringLiteral("Sync setup not saved: ") + currentReason());
        co_return;
    }
    if (!alive.expired())
        s.port().snack(QStringLiteral("Saved."));
}

} // namespace kivora
