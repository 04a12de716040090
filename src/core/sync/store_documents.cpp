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

// Takes the server's copy of one document unless this till holds an unpushed edit of it or
// already has that revision; true when the stored text changed. Runs inside one transaction.
bool takeServerCopy(Connection& c, const QString& key, qint64 server, const QString& value) {
    if (revisionOf(readSetting(c, StoreDocuments::revisionKey(key))) >= server)
        return false;
    if (readSetting(c, StoreDocuments::dirtyKey(key)) == QStringLiteral("1"))
        return false; // an unpushed local edit is never overwritten
    if (value.isEmpty())
        return false;
    const bool changed = readSetting(c, key) != value;
    if (changed)
        writeSetting(c, key, value);
    writeSetting(c, StoreDocuments::revisionKey(key), QString::number(server));
    return changed;
}
} // namespace

QCoro::Task<> StoreDocuments::saveAndPush(QString key, QString value) {
    // The text and its mark together: a pull between them would see a clean document and take
    // the server's copy over the edit, which the mark would then push back as the edit.
    co_await m_db.run([key, value](Connection& c) {
        c.transaction([&] {
            writeSetting(c, key, value);
            writeSetting(c, dirtyKey(key), QStringLiteral("1"));
        });
    });
    if (m_pushing) {
        m_pushAgain = true;
        co_return;
    }
    [[maybe_unused]] auto background = pushInBackground();
}

QCoro::Task<> StoreDocuments::pushInBackground() {
    m_pushing = true;
    do {
        m_pushAgain = false;
        try {
            co_await push();
        } catch (...) {
            qCWarning(lcSync).noquote() << "StoreDocuments::pushInBackground:" << currentError();
            // The edits stay marked and go with the next push.
        }
    } while (m_pushAgain);
    m_pushing = false;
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
        const QString value =
            optionalText(entry.toObject().value(QLatin1String("gia_tri"))).value_or(QString());
        // Checked and written in one job: an editor's save lands before it (and is kept) or
        // after it (and wins), never between the check and the write.
        const bool taken = co_await m_db.run([key, server, value](Connection& c) {
            return c.transaction([&] { return takeServerCopy(c, key, server, value); });
        });
        if (taken)
            changed.append(key);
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
