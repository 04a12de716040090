#include "paint_probe.h"

#include "login_screen.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <cstdio>

namespace kivora {

namespace {
class SignInPaintProbe : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!m_seen && event->type() == QEvent::Paint && qobject_cast<LoginScreen*>(watched)) {
            m_seen = true;
            // Quit after this paint has reached the window, not inside it.
            QTimer::singleShot(0, qApp, [] {
                std::printf("painted\n");
                std::fflush(stdout);
                QApplication::exit(0);
            });
        }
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
