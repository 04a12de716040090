/*
 * Measures start-up: markStart prints the time since its first traced call, and
 * exitAfterSignInPaintIfAsked installs an application-wide filter that, on the first paint of a
 * LoginScreen, marks the step, prints "painted" and quits.
 */
#include "paint_probe.h"

#include "login_screen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <cstdio>

namespace kivora {

void markStart(const char* step) {
    // Static locals: the variable is read once, and the timer starts at the first traced mark, so
    // every later time is relative to it.
    static const bool on = !qEnvironmentVariableIsEmpty("KIVORA_START_TRACE");
    static QElapsedTimer since;
    if (!on)
        return;
    if (!since.isValid())
        since.start();
    std::fprintf(stderr, "start %.2f %s\n", double(since.nsecsElapsed()) / 1e6, step);
}

namespace {
class SignInPaintProbe : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // m_seen keeps later paints from scheduling a second exit.
        if (!m_seen && event->type() == QEvent::Paint && qobject_cast<LoginScreen*>(watched)) {
            m_seen = true;
            markStart("sign-in painting");
            // Quit after this paint has reached the window, not inside it.
            QTimer::singleShot(0, qApp, [] {
                std::printf("painted\n");
                std::fflush(stdout);
                QApplication::exit(0);
            });
        }
        // Returning false lets every event through to its target.
        return false;
    }

private:
    bool m_seen = false;
};
} // namespace

void exitAfterSignInPaintIfAsked() {
    if (qEnvironmentVariableIsEmpty("KIVORA_EXIT_AFTER_PAINT"))
        return;
    qApp->installEventFilter(new SignInPaintProbe(qApp));
}

} // namespace kivora
