#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>
#include <memory>

namespace kivora {

// The per-user key/value preferences store (the registry on Windows).
class Preferences {
public:
    virtual ~Preferences() = default;
    virtual QVariant value(const QString& key) const = 0;
    virtual bool contains(const QString& key) const = 0;
    // False when the value could not be stored.
    virtual bool setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;
};

class SettingsPreferences final : public Preferences {
public:
    // The user's own store for this application.
    SettingsPreferences();
    // An INI file at the given path: a separate profile (demo, tests).
    explicit SettingsPreferences(const QString& iniFile);

    QVariant value(const QString& key) const override;
    bool contains(const QString& key) const override;
    bool setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;

private:
    std::unique_ptr<QSettings> m_settings;
};

} // namespace kivora
