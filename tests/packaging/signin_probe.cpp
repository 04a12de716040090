// Loaded into an installed till through LD_PRELOAD by the install test, which cannot reach the
// widgets of another process. Once the sign-in screen is up (and, when KIVORA_PROBE_WAIT_FOR
// is set, once that text shows), it writes to KIVORA_PROBE_OUT:
//   report.json  the screen's class, every text it shows, the window size, the file the
//                application module was loaded from, and whether it was ready
//   signin.png   a picture of the window
// and then presses the screen's close button, so the till ends as staff would end it. With no
// sign-in screen after 60 s it writes what it found and leaves the till to the test.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

constexpr int kPollMs = 100;
constexpr int kGiveUpMs = 60000;

QWidget* signInScreen() {
    for (QWidget* w : QApplication::allWidgets())
        if (w->inherits("kivora::LoginScreen") && w->isVisible())
            return w;
    return nullptr;
}

QStringList shownTexts(QWidget* screen) {
    QStringList texts;
    for (QWidget* w : screen->findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().isEmpty())
            texts << l->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(w); b && !b->text().isEmpty())
            texts << b->text();
        else if (auto* e = qobject_cast<QLineEdit*>(w))
            texts << (e->text().isEmpty() ? e->placeholderText() : e->text());
    }
    return texts;
}

// The application module as the dynamic linker found it: where an installed till gets its
// code from is the point of the test.
QString loadedAppModule() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash >= 0 && line.endsWith("/libapp.so"))
            return QString::fromLocal8Bit(line.mid(slash));
    }
    return {};
}

void report(const QDir& out, QWidget* screen, bool ready) {
    QJsonObject o;
    o.insert(QStringLiteral("ready"), ready);
    o.insert(QStringLiteral("appModule"), loadedAppModule());
    if (screen) {
        QWidget* window = screen->window();
        o.insert(QStringLiteral("screen"), QString::fromLatin1(screen->metaObject()->className()));
        o.insert(QStringLiteral("texts"), QJsonArray::fromStringList(shownTexts(screen)));
        o.insert(QStringLiteral("width"), window->width());
        o.insert(QStringLiteral("height"), window->height());
        window->grab().save(out.filePath(QStringLiteral("signin.png")));
    }
    QFile f(out.filePath(QStringLiteral("report.json.part")));
    if (f.open(QIODevice::WriteOnly)) {
        f.write(QJsonDocument(o).toJson());
        f.close();
        // Appears whole or not at all for the test that waits for it.
        QFile::rename(f.fileName(), out.filePath(QStringLiteral("report.json")));
    }
}

void startProbe() {
    const QString outDir = qEnvironmentVariable("KIVORA_PROBE_OUT");
    if (outDir.isEmpty() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    const QString waitFor = qEnvironmentVariable("KIVORA_PROBE_WAIT_FOR");
    auto* timer = new QTimer(QCoreApplication::instance());
    auto waited = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, waited, outDir, waitFor] {
        *waited += kPollMs;
        QWidget* screen = signInScreen();
        const bool ready = screen && (waitFor.isEmpty() || shownTexts(screen).contains(waitFor));
        if (!ready && *waited < kGiveUpMs)
            return;
        timer->stop();
        report(QDir(outDir), screen, ready);
        if (!ready)
            return;
        for (auto* b : screen->findChildren<QAbstractButton*>())
            if (b->toolTip() == QLatin1String("Close the application")) {
                b->click();
                break;
            }
    });
    timer->start(kPollMs);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)
