/*
 * Implements the host hooks on Windows. The theme value is read from the registry, and
 * applyTitleBarTheme sets it as a DWM attribute of the window. A native event filter installed by
 * watchThemeChanges re-applies it on colour and settings messages, and makes a maximised window
 * fill its whole monitor. The file also swaps in an installed interface family and attaches to a
 * parent console.
 */
#include "host_window.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QSettings>
#include <QWidget>

#include <cstdio>
#include <dwmapi.h>
#include <windows.h>

namespace kivora::host {

namespace {
constexpr DWORD kImmersiveDarkMode = 20;

// Theme changes and the maximised size, from the window's own messages.
class HostMessages : public QAbstractNativeEventFilter {
public:
    explicit HostMessages(QWidget& window) : m_window(window) {}
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override {
        // The filter sees every native message of the application, so only Windows messages
        // addressed to this window's handle are handled.
        if (type != "windows_generic_MSG")
            return false;
        auto* msg = static_cast<MSG*>(message);
        if (msg->hwnd != reinterpret_cast<HWND>(m_window.winId()))
            return false;
        if (msg->message == WM_DWMCOLORIZATIONCOLORCHANGED || msg->message == WM_SETTINGCHANGE) {
            applyTitleBarTheme(m_window);
            // Returning false lets Qt process the message as well.
            return false;
        }
        if (msg->message == WM_GETMINMAXINFO) {
            // Maximised means the monitor's whole rectangle, task bar included.
            auto* info = reinterpret_cast<MINMAXINFO*>(msg->lParam);
            MONITORINFO mi{};
            mi.cbSize = sizeof(mi);
            if (GetMonitorInfoW(MonitorFromWindow(msg->hwnd, MONITOR_DEFAULTTONEAREST), &mi)) {
                // Sizes come from rcMonitor, not the work area. For a monitor spanning left -1920
                // to right 0, w = 0 - (-1920) = 1920.
                const LONG w = mi.rcMonitor.right - mi.rcMonitor.left;
                const LONG h = mi.rcMonitor.bottom - mi.rcMonitor.top;
                info->ptMaxPosition = {0, 0};
                info->ptMaxSize = {w, h};
                info->ptMaxTrackSize = {w, h};
                *result = 0;
                // Returning true with result 0 skips the default handling. If GetMonitorInfoW
                // fails, the code falls through to false and Windows keeps its own maximised size.
                return true;
            }
        }
        return false;
    }

private:
    QWidget& m_window;
};
} // namespace

QString registryStandIn() {
    return QString();
}

std::optional<quint32> appsUseLightTheme() {
    DWORD value = 0;
    DWORD size = sizeof(value);
    // RRF_RT_REG_DWORD accepts only a DWORD value. A missing key or value, or one of another type,
    // fails the call and yields nullopt.
    const LONG rc =
        RegGetValueW(HKEY_CURRENT_USER, QString::fromLatin1(kThemeKey).toStdWString().c_str(),
                     QString::fromLatin1(kThemeValue).toStdWString().c_str(), RRF_RT_REG_DWORD,
                     nullptr, &value, &size);
    if (rc != ERROR_SUCCESS)
        return std::nullopt;
    return quint32(value);
}

std::optional<bool> applyTitleBarTheme(QWidget& window) {
    const auto dark = darkTitleBar(appsUseLightTheme());
    // With nothing read, the title bar and the property are both left untouched.
    if (dark) {
        const BOOL on = *dark ? TRUE : FALSE;
        DwmSetWindowAttribute(reinterpret_cast<HWND>(window.winId()), kImmersiveDarkMode, &on,
                              sizeof(on));
        window.setProperty("kivora.darkTitleBar", *dark);
    }
    return dark;
}

void watchThemeChanges(QWidget& window) {
    QCoreApplication::instance()->installNativeEventFilter(new HostMessages(window));
}

void useInstalledUiFont() {
    QFont font = QApplication::font();
    // QFontInfo gives the family the font actually resolved to, which differs from the requested
    // one when that family is not installed.
    const auto family =
        replacementUiFamily(font.family(), QFontInfo(font).family(), QFontDatabase::families());
    if (!family)
        return;
    // Size and the other font attributes are kept; only the family list is replaced.
    font.setFamilies({*family});
    QApplication::setFont(font);
}

void attachConsole() {
    // Started from a command prompt: write to it. Started otherwise: nothing to attach to.
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        FILE* stream = nullptr;
        freopen_s(&stream, "CONOUT$", "w", stdout);
        freopen_s(&stream, "CONOUT$", "w", stderr);
        freopen_s(&stream, "CONIN$", "r", stdin);
    }
}

} // namespace kivora::host
