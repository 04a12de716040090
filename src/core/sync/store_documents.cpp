#include "store_documents.h"

#include "api/pos_api.h"
#include "db/app_db.h"
#include "platform/diagnostics.h"
#include "json/json_numbers.h"
#include "json/json_values.h"

#include <QHash>
#include <QJsonDocument>

namespace kivora {

namespace {
qint64 revisionOf(const std::optional<QString>& text) {
    bool ok = false;
    const qint64 n = text.value_or(QString()).toLongLong(&ok);
    return ok ? n : 0;
}
} // namespace

QCoro::Task<> StoreDocuments::saveAndPush(QString key, QString value) {
    co_await m_db.setSetting(key, value);
    co_await m_db.setSetting(dirtyKey(key), QStringLiteral("1"));
    try {
        co_await push();
    } catch (...) {
        qCWarning(lcSync).noquote() << "StoreDocuments::saveAndPush:" << currentError();
        // The edit stays dirty and goes with the next push.
    }
}

QCoro::Task<> StoreDocuments::push() {
    QJsonObject items;
    QHash<QString, QString> sent; // key -> the text sent
    for (const Document& d : kDocuments) {
        const QString key = QLatin1String(d.localKey);
        if (co_await m_db.getSetting(dirtyKey(key)) != QStringLiteral("1"))
            continue;
        const auto value = co_await m_db.getSetting(key);
        if (!value)
            continue;
        items.insert(QLatin1String(d.serverKey), *value);
        sent.insert(key, *value);
    }
    if (items.isEmpty())
        co_return;
    const QJsonObject answer = co_await m_api.saveStoreDocuments(items);
    for (const Document& d : kDocuments) {
        const QString key = QLatin1String(d.localKey);
        if (!sent.contains(key))
            continue;
        const QJsonValue revision =
            answer.value(QLatin1String(d.serverKey)).toObject().value(QLatin1String("moc"));
        co_await m_db.setSetting(revisionKey(key),
                                 optionalText(revision).value_or(QStringLiteral("0")));
        // Clean only when the text sent is still the one stored: an edit saved while this push
        // was out has not been sent and stays marked for the next push.
        const QString value = sent.value(key);
        const QString mark = dirtyKey(key);
        co_await m_db.run([key, value, mark](Connection& c) {
            c.transaction([&] {
                Query now = c.prepare("SELECT value FROM app_settings WHERE key = ?");
                now->bind(1, key);
                if (!now->step() || now->text(0) != value)
                    return;
                Query clean = c.prepare("UPDATE app_settings SET value = '0' WHERE key = ?");
                clean->bind(1, mark).exec();
            });
        });
    }
}

QCoro::Task<QStringList> StoreDocuments::pull() {
    QJsonObject answer = co_await m_api.fetchStoreDocuments();
    QStringList changed;
    const QJsonValue storeSettings = answer.take(QStringLiteral("__store_settings"));
    if (storeSettings.isObject()) {
        const QString text = QString::fromUtf8(
            QJsonDocument(storeSettings.toObject()).toJson(QJsonDocument::Compact));
        if (co_await m_db.getSetting(QLatin1String(kStoreSettingsKey)) != text) {
            co_await m_db.setSetting(QLatin1String(kStoreSettingsKey), text);
            changed.append(QStringLiteral("cai_dat"));
        }
    }
    for (const Document& d : kDocuments) {
        const QJsonValue entry = answer.value(QLatin1String(d.serverKey));
        if (!entry.isObject())
            continue;
        const QString key = QLatin1String(d.localKey);
        const qint64 server =
            truncatedIn(entry.toObject().value(QLatin1String("moc")), 0, kMaxExactId).value_or(0);
        const qint64 local = revisionOf(co_await m_db.getSetting(revisionKey(key)));
        if (local >= server)
            continue;
        if (co_await m_db.getSetting(dirtyKey(key)) == QStringLiteral("1"))
            continue; // an unpushed local edit is never overwritten
        const QJsonValue v = entry.toObject().value(QLatin1String("gia_tri"));
        const QString value = optionalText(v).value_or(QString());
        if (value.isEmpty())
            continue;
        if (co_await m_db.getSetting(key) != value) {
            co_await m_db.setSetting(key, value);
            changed.append(key);
        }
        co_await m_db.setSetting(revisionKey(key), QString::number(server));
    }
    co_return changed;
}

QCoro::Task<QStringList> StoreDocuments::sync() {
    try {
        co_await push();
    } catch (...) {
        qCWarning(lcSync).noquote() << "StoreDocuments::sync:" << currentError();
    }
    try {
        co_return co_await pull();
    } catch (...) {
        qCWarning(lcSync).noquote() << "StoreDocuments::sync:" << currentError();
        co_return QStringList();
    }
}

} // namespace kivora
