/*
 * Assembles one till's objects around a server address. The members are declared in dependency
 * order, so each one is built after what it uses: the fake clock, temporary preferences and memory
 * secrets feed the session, the api client reads its token from the session, and the database,
 * product pictures and sync service sit on top. The constructor saves a session before any test
 * runs, and `activate` replaces it with the device a sandbox hands out. `count` and `text` run one
 * query and return the first column of its first row.
 */
#pragma once

#include "test_env.h"

#include "api/api_client.h"
#include "api/pos_api.h"
#include "db/app_db.h"
#include "platform/preferences.h"
#include "platform/secret_store.h"
#include "shell/config.h"
#include "shell/session.h"
#include "sync/product_pictures.h"
#include "sync/sync_service.h"

// One till's world pointed at a server address: session of business 12, store 3, location 40.
struct SyncFixture {
    kivora::test::TempPaths paths;
    kivora::test::FakeClock clock{QDateTime::currentMSecsSinceEpoch()};
    QTemporaryDir prefsDir;
    kivora::SettingsPreferences prefs{prefsDir.filePath("prefs.ini")};
    kivora::MemorySecretStore secrets;
    kivora::Session session{prefs, secrets, clock};
    kivora::Config config;
    kivora::ApiClient client;
    kivora::PosApi api{client};
    kivora::AppDb db{paths, clock, 12, 3};
    kivora::ProductPictures images{client, config, paths};
    kivora::SyncService sync{api, db, session, images};

    // Only `config` and `client` need the address, so they are built here; the rest use their
    // member initialisers. The token lambda reads the session at each request, so a later
    // `activate` changes the token that gets sent.
    explicit SyncFixture(const QString& address)
        : config(prefs, address), client(
                                      address, [this] { return session.deviceToken(); }, [] {}) {
        // Saves the session before any request, so every call made by the fixture carries location
        // 40 and this token.
        kivora::test::await(
            session.save(12, 3, 40, 1, QStringLiteral("Q001"), QStringLiteral("token"), 8));
    }

    // Signs this till in to a real sandbox as a new device of store 3.
    void activate(const QString& uid) {
        const QJsonObject a =
            kivora::test::await(api.activate("thungan", "1234", "4712", "t", uid));
        const QJsonObject d = a.value("device").toObject();
        // Copies the ids and token from the activation answer into the session. From then on,
        // requests go out as the new device.
        kivora::test::await(
            session.save(d.value("business_id").toInteger(), d.value("franchise_id").toInteger(),
                         d.value("location_id").toInteger(), d.value("pos_no").toInteger(),
                         d.value("franchise_name").toString(), a.value("token").toString(), 8));
    }

    qint64 count(const char* sql) {
        return kivora::test::await(db.run([sql](kivora::Connection& c) {
            kivora::Query q = c.prepare(sql);
            // Returns -1 when the query yields no row.
            return q->step() ? q->int64(0) : qint64(-1);
        }));
    }
    QString text(const char* sql) {
        return kivora::test::await(db.run([sql](kivora::Connection& c) {
            kivora::Query q = c.prepare(sql);
            // Returns "NULL" for an SQL null and "-" when there is no row, so tests can tell both
            // apart from an empty text.
            return q->step() ? (q->isNull(0) ? QStringLiteral("NULL") : q->text(0)) : QString("-");
        }));
    }
};
