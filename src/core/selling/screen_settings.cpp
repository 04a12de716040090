/*
 * Reads and writes three till settings as text through the store database's key-value settings.
 * The customer display switch is stored as "1" or "0" and reads as on only for exactly "1", so a
 * missing key means off. The sync interval reads as empty when unset, and the theme code is passed
 * through as optional.
 */
#include "screen_settings.h"

#include "db/app_db.h"

namespace kivora {

QCoro::Task<bool> ScreenSettings::secondScreen() {
    const auto stored = co_await m_db.getSetting(QString::fromLatin1(kSecondScreenKey));
    co_return stored.value_or(QString()) == QLatin1String("1");
}

QCoro::Task<> ScreenSettings::setSecondScreen(bool on) {
    co_await m_db.setSetting(QString::fromLatin1(kSecondScreenKey),
                             on ? QStringLiteral("1") : QStringLiteral("0"));
}

QCoro::Task<QString> ScreenSettings::syncInterval() {
    co_return (co_await m_db.getSetting(QString::fromLatin1(kSyncIntervalKey))).value_or(QString());
}

QCoro::Task<> ScreenSettings::setSyncInterval(QString text) {
    co_await m_db.setSetting(QString::fromLatin1(kSyncIntervalKey), std::move(text));
}

QCoro::Task<std::optional<QString>> ScreenSettings::themeCode() {
    co_return co_await m_db.getSetting(QString::fromLatin1(kThemeKey));
}

QCoro::Task<> ScreenSettings::setThemeCode(QString code) {
    co_await m_db.setSetting(QString::fromLatin1(kThemeKey), std::move(code));
}

} // namespace kivora
