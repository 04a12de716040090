#include "store_settings.h"

#include "json/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace kivora {

namespace {
QString textOfLiteral(const QByteArray& raw) {
    if (raw.startsWith('"'))
        return QJsonDocument::fromJson("[" + raw + "]").array().at(0).toString();
    if (raw == "true" || raw == "false" || raw == "null")
        return QString::fromLatin1(raw);
    if (raw.startsWith('{') || raw.startsWith('['))
        return QString::fromUtf8(raw); // kept as plain text; no getter reads it
    // A number: integers as written, others with at least one fractional digit.
    if (!raw.contains('.') && !raw.contains('e') && !raw.contains('E'))
        return QString::fromLatin1(raw);
    QString t = QString::number(raw.toDouble(), 'g', 15);
    if (!t.contains(QLatin1Char('.')) && !t.contains(QLatin1Char('e')))
        t += QStringLiteral(".0");
    return t;
}
} // namespace

CaiDatQuan CaiDatQuan::tuJson(const QString& text) {
    if (text.trimmed().isEmpty())
        return {};
    const QByteArray bytes = text.toUtf8();
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return {};
    QHash<QString, QString> values;
    for (const auto& [key, raw] : membersAsWritten(bytes))
        values.insert(key, textOfLiteral(raw));
    return CaiDatQuan(std::move(values));
}

bool CaiDatQuan::bat(const QString& key, bool macDinh) const {
    const QString v = m_values.value(key);
    if (v.isEmpty())
        return macDinh;
    return v == QLatin1String("1") || v.toLower() == QLatin1String("true");
}

QString CaiDatQuan::chu(const QString& key, const QString& macDinh) const {
    const QString v = m_values.value(key);
    return v.isEmpty() ? macDinh : v;
}

qint64 CaiDatQuan::nguyen(const QString& key, qint64 macDinh) const {
    const auto it = m_values.constFind(key);
    if (it == m_values.cend())
        return macDinh;
    bool ok = false;
    const qint64 n = it->toLongLong(&ok);
    return ok ? n : macDinh;
}

double CaiDatQuan::so(const QString& key) const {
    bool ok = false;
    const double d = m_values.value(key).toDouble(&ok);
    return ok ? d : 0.0;
}

QString CaiDatQuan::khoGiay() const {
    return chu(QStringLiteral("sell_paper"), QStringLiteral("80mm")).startsWith(QLatin1String("58"))
               ? QStringLiteral("K58")
               : QStringLiteral("K80");
}

std::optional<QString> CaiDatQuan::vuongMacKhiBotDon(bool kitchenSent, bool laQuanLy,
                                                     qint64 minutesOpen) const {
    if (!laQuanLy) {
        if (!suaDonDangMo())
            return QStringLiteral("quyen");
        if (kitchenSent && !suaSauKhiInBep())
            return QStringLiteral("bep");
    }
    const qint64 limit = phutDuocSua();
    if (limit > 0 && minutesOpen > limit)
        return QStringLiteral("han");
    return std::nullopt;
}

} // namespace kivora
