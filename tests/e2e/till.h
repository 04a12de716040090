#pragma once

#include "sandbox_rows.h"
#include "scripted_prompts.h"
#include "test_env.h"

#include "api/api_client.h"
#include "api/pos_api.h"
#include "db/app_db.h"
#include "db/invoice_journal.h"
#include "platform/launcher.h"
#include "platform/preferences.h"
#include "platform/secret_store.h"
#include "selling/selling_core.h"
#include "shell/config.h"
#include "shell/session.h"
#include "sync/product_pictures.h"
#include "sync/store_documents.h"
#include "sync/sync_service.h"

#include <QJsonDocument>
#include <QTest>

namespace kivora::test {

class NoLauncher final : public Launcher {
public:
    bool startDetached(const QString&, const QStringList&) override { return false; }
};

// A whole till, as the selling screen has it, talking to a real server and printers: the
// staff member answers through the scripted prompts.
struct Till {
    TempPaths paths;
    FakeClock clock{QDateTime::currentMSecsSinceEpoch()};
    QTemporaryDir prefsDir;
    SettingsPreferences prefs{prefsDir.filePath("prefs.ini")};
    MemorySecretStore secrets;
    Session session{prefs, secrets, clock};
    Config config;
    ApiClient client;
    PosApi api{client};
    std::unique_ptr<AppDb> db;
    ProductPictures images{client, config, paths};
    std::unique_ptr<SyncService> sync;
    InvoiceJournal journal{paths};
    std::unique_ptr<StoreDocuments> storeDocuments;
    ScriptedPrompts port;
    NoLauncher launcher;
    std::unique_ptr<SellingCore> core;

    explicit Till(const QString& address)
        : config(prefs, address), client(
                                      address, [this] { return session.deviceToken(); }, [] {}) {}

    // Closing the selling core starts a last push that outlives it; the push runs inside the
    // sync service, which must not be freed under it (the next test's event loop resumes it).
    ~Till() {
        core.reset();
        if (sync && !QTest::qWaitFor([this] { return !sync->pushing(); }, 60000))
            qWarning("Till: the last push did not finish");
    }

    // Signs in as a new device of the demo store and opens its database.
    void signIn(const QString& uid) {
        const QJsonObject a = await(api.activate("thungan", "1234", "4712", "t", uid));
        const QJsonObject d = a.value("device").toObject();
        await(session.save(d.value("business_id").toInteger(), d.value("franchise_id").toInteger(),
                           d.value("location_id").toInteger(), d.value("pos_no").toInteger(),
                           d.value("franchise_name").toString(), a.value("token").toString(),
                           a.value("user").toObject().value("id").toInteger(8)));
        session.saveStaffName("Lan");
        db = std::make_unique<AppDb>(paths, clock, session.businessId(), session.franchiseId());
        sync = std::make_unique<SyncService>(api, *db, session, images);
        storeDocuments = std::make_unique<StoreDocuments>(api, *db);
    }

    // The selling screen's core, started without its timers (the test drives them).
    SellingCore& open() {
        core = std::make_unique<SellingCore>(
            SellingCore::Deps{*db, session, clock, port, launcher, &api, sync.get(), &journal,
                              storeDocuments.get(), &images, config.baseUrl()});
        await(core->start(false));
        return *core;
    }

    // The first catalogue product whose name contains `text`.
    Prod product(const QString& text) const {
        for (const Prod& p : core->catalogue.listed(text.toLower()))
            return p;
        qFatal("no product %s", qPrintable(text));
    }

    qint64 count(const char* sql) {
        return await(db->run([sql](Connection& c) {
            Query q = c.prepare(sql);
            return q->step() ? q->int64(0) : qint64(-1);
        }));
    }
};

} // namespace kivora::test
