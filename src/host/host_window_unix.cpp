#include "host_window.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QSettings>
#include <QStandardPaths>
#include <QWidget>

namespace kivora::host {

namespace {
// Re-applies the theme when the desktop reports a theme or palette change.
class ThemeWatcher : public QObject {
public:
    explicit ThemeWatcher(QWidget& window) : QObject(&window), m_window(window) {}
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == &m_window &&
            (e->type() == QEvent::ThemeChange || e->type() == QEvent::ApplicationPaletteChange))
            applyTitleBarTheme(m_window);
        return false;
    }

private:
    QWidget& m_window;
};
} // namespace

QString registryStandIn() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("registry.ini"));
}

std::optional<quint32> appsUseLightTheme() {
    QSettings s(registryStandIn(), QSettings::IniFormat);
    s.beginGroup(QStringLiteral("HKEY_CURRENT_USER"));
    const QString key = QString::fromLatin1(kThemeKey).replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QVariant v = s.value(key + QLatin1Char('/') + QLatin1String(kThemeValue));
    bool ok = false;
    const uint n = v.toUInt(&ok);
    if (!v.isValid() || !ok)
        return std::nullopt;
    return n;
}

std::optional<bool> applyTitleBarTheme(QWidget& window) {
    // No title bar to theme here (the till runs frameless); the choice is kept on the window
    // so the behaviour stays visible and testable.
    const auto dark = darkTitleBar(appsUseLightTheme());
    if (dark)
        window.setProperty("kivora.darkTitleBar", *dark);
    return dark;
}

void watchThemeChanges(QWidget& window) {
    window.installEventFilter(new ThemeWatcher(window));
}

void useInstalledUiFont() {}

void attachConsole() {}

} // namespace kivora::host
