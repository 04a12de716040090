#pragma once

#include <QString>

namespace kivora {

class Preferences;

// The management server's address: normalised, remembered across starts.
class Config {
public:
    static constexpr auto kKey = "server.baseUrl";

    Config(Preferences& prefs, QString defaultAddress);

    // Reads the stored address, if any, and makes it current. Never fails.
    void load();
    // Normalises and stores a typed address; it is current at once, even if storing fails.
    QString setAddress(const QString& typed);
    QString normalise(const QString& typed) const;

    QString baseUrl() const { return m_baseUrl; }
    QString defaultAddress() const { return m_default; }

private:
    Preferences& m_prefs;
    QString m_default;
    QString m_baseUrl;
};

// Normalisation of a typed server address; empty input gives `fallback`.
QString normaliseAddress(const QString& typed, const QString& fallback);

} // namespace kivora
