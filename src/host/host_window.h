#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace kivora::host {

// Where the user's theme choice lives: HKCU\<kThemeKey>, value kThemeValue (a DWORD).
inline constexpr auto kThemeKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
inline constexpr auto kThemeValue = "AppsUseLightTheme";

// The user's AppsUseLightTheme value, when it can be read. On Windows from the registry; on
// other systems from a stand-in file, `registry.ini` in the till's settings folder, holding
// the same key and value, so the behaviour can be exercised anywhere.
std::optional<quint32> appsUseLightTheme();
// The stand-in file read on systems without a registry.
QString registryStandIn();

// Dark title bar for the value: on for 0, off otherwise; nothing (leave the title bar as
// the system draws it) when the value could not be read.
std::optional<bool> darkTitleBar(std::optional<quint32> appsUseLightTheme);

// Sets the window's title and icon, applies the title-bar theme now and whenever the system
// reports a theme change, and lets a maximised window cover its monitor's whole rectangle.
void prepareWindow(QWidget& window);
// Re-applies the title-bar theme whenever the system reports a change (and, on Windows, keeps
// a maximised window to its monitor's whole rectangle).
void watchThemeChanges(QWidget& window);
// Applies the title-bar theme once; returns what was applied.
std::optional<bool> applyTitleBarTheme(QWidget& window);

// The families the till's screens are drawn in when the system's own interface font is not
// installed, best first; each covers Vietnamese.
inline const QStringList kUiFamilies = {
    QStringLiteral("Segoe UI"),  QStringLiteral("Tahoma"),      QStringLiteral("Arial"),
    QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")};
// The family to draw in instead of `requested`, which resolved to `resolved`: none while the
// request is met; else the first of kUiFamilies that is installed (none if none is).
std::optional<QString> replacementUiFamily(const QString& requested, const QString& resolved,
                                           const QStringList& installed);
// On Windows, makes sure the application font names an installed family: a system without
// the interface font it names (a trimmed image, Wine) otherwise falls back to whatever face
// comes first, where a math font drew line edits' text nowhere. Nothing to do elsewhere, where
// the font configuration already picks a family.
void useInstalledUiFont();

// A program built for the window system has no console: a support command started from one
// writes to it all the same. Nothing to do elsewhere.
void attachConsole();

// The program's icon, drawn at run time (no image files to ship).
QIcon appIcon();

} // namespace kivora::host
