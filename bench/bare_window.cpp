// The baseline of the start-up and memory figures: a bare Qt Widgets program that shows one
// frameless window over the screen, as the till does, prints "painted <resident KiB>" after
// its first paint and exits. With --text the window draws one line of text: the floor of any
// screen with words, fonts found and loaded.

#include "rss.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

namespace {
class FirstPaint : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (!m_seen && event->type() == QEvent::Paint) {
            m_seen = true;
            QTimer::singleShot(0, qApp, [] {
                std::printf("painted %lld\n", kivora::bench::residentKb());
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

int main(int argc, char** argv) {
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication app(argc, argv);
    if (!QGuiApplication::primaryScreen())
        return 1;
    QWidget window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.setWindowTitle(QStringLiteral("bare"));
    const QRect full = QGuiApplication::primaryScreen()->geometry();
    window.setFixedSize(full.size());
    window.move(full.topLeft());
    if (QCoreApplication::arguments().contains(QStringLiteral("--text"))) {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new QLabel(QStringLiteral("Sign in"), &window), 0, Qt::AlignCenter);
    }
    window.installEventFilter(new FirstPaint(&app));
    window.show();
    window.activateWindow();
    return QApplication::exec();
}
