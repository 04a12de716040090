/*
 * Turns a typed server address into the form kept on the device. Config holds a default and a
 * current address. load replaces the current address with the stored value when one is set, and
 * setAddress normalises the typed text, makes it current and stores it.
 */
#include "config.h"

#include "platform/preferences.h"

namespace kivora {

QString normaliseAddress(const QString& typed, const QString& fallback) {
    QString s = typed.trimmed();
    if (s.isEmpty())
        return fallback;
    // Case-sensitive on purpose: "HTTPS://x" is not taken as a scheme.
    if (!s.startsWith(QLatin1String("http://")) && !s.startsWith(QLatin1String("https://")))
        s.prepend(QLatin1String("https://"));
    while (s.endsWith(QLatin1Char('/')))
        s.chop(1);
    return s;
}

Config::Config(Preferences& prefs, QString defaultAddress)
    : m_prefs(prefs), m_default(std::move(defaultAddress)), m_baseUrl(m_default) {}

void Config::load() {
    const QVariant v = m_prefs.value(QLatin1String(kKey));
    if (!v.isValid())
        return;
    const QString stored = v.toString();
    if (stored.trimmed().isEmpty())
        return;
    m_baseUrl = normalise(stored);
}

QString Config::normalise(const QString& typed) const {
    return normaliseAddress(typed, m_default);
}

// Empty or blank input makes the default address current and stores it.
QString Config::setAddress(const QString& typed) {
    m_baseUrl = normalise(typed);
    m_prefs.setValue(QLatin1String(kKey), m_baseUrl);
    return m_baseUrl;
}

} // namespace kivora
