/*
 * Forwards the preferences interface to a QSettings object it owns, either the application's
 * default store or a given INI file. Every change is written to storage at once.
 */
#include "preferences.h"

namespace kivora {

SettingsPreferences::SettingsPreferences() : m_settings(std::make_unique<QSettings>()) {}

SettingsPreferences::SettingsPreferences(const QString& iniFile)
    : m_settings(std::make_unique<QSettings>(iniFile, QSettings::IniFormat)) {}

QVariant SettingsPreferences::value(const QString& key) const {
    return m_settings->value(key);
}

bool SettingsPreferences::contains(const QString& key) const {
    return m_settings->contains(key);
}

// sync writes immediately, so the status reflects this very write. A store that cannot be written
// makes the result false.
bool SettingsPreferences::setValue(const QString& key, const QVariant& value) {
    m_settings->setValue(key, value);
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

void SettingsPreferences::remove(const QString& key) {
    m_settings->remove(key);
    m_settings->sync();
}

} // namespace kivora
