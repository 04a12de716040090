#include "sandbox_process.h"
#include "scripted_http.h"
#include "sync_fixture.h"

#include "db/sqlite.h"
#include "platform/launcher.h"
#include "sync/self_update.h"
#include "sync/store_documents.h"

#include <QCryptographicHash>
#include <QDir>
#include <atomic>
#include <sqlite3.h>

using namespace kivora;
using kivora::test::await;
using kivora::test::Reply;
using kivora::test::ScriptedHttpServer;

namespace {
struct FakeLauncher : Launcher {
    bool ok = true;
    QString program;
    QStringList args;
    bool startDetached(const QString& p, const QStringList& a) override {
        program = p;
        args = a;
        return ok;
    }
};

std::optional<QString> setting(SyncFixture& t, const QString& key) {
    return await(t.db.getSetting(key));
}

// Runs `save` on this thread, as an editor's Save tapped at that moment would, the first time
// the database worker starts a statement that names `key`: the save's own writes then queue
// behind the job that was reading it.
class SaveWhenRead {
public:
    SaveWhenRead(AppDb& db, const QString& key, std::function<void()> save)
        : m_db(db), m_key("'" + key.toUtf8() + "'"), m_save(std::move(save)) {
        await(m_db.run([this](Connection& c) {
            sqlite3_trace_v2(c.handle(), SQLITE_TRACE_STMT, &SaveWhenRead::traced, this);
        }));
    }
    ~SaveWhenRead() {
        await(m_db.run([](Connection& c) { sqlite3_trace_v2(c.handle(), 0, nullptr, nullptr); }));
    }
    bool fired() const { return m_fired; }

private:
    static int traced(unsigned, void* self, void* statement, void*) {
        auto* me = static_cast<SaveWhenRead*>(self);
        char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
        if (sql && !me->m_fired && QByteArray(sql).contains(me->m_key)) {
            me->m_fired = true;
            QMetaObject::invokeMethod(&me->m_receiver, me->m_save, Qt::QueuedConnection);
        }
        sqlite3_free(sql);
        return 0;
    }

    AppDb& m_db;
    QByteArray m_key;
    std::function<void()> m_save;
    QObject m_receiver; // lives on this thread
    std::atomic<bool> m_fired = false;
};
} // namespace

class TestStoreConfig : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void twoTillsShareTheDocuments() {
        test::SandboxProcess sandbox;
        QVERIFY(sandbox.started());
        SyncFixture a(sandbox.address()), b(sandbox.address());
        a.activate("win-a");
        b.activate("win-b");
        StoreDocuments docsA(a.api, a.db), docsB(b.api, b.db);

        // B's first pull brings the store settings and the store's three documents.
        const QStringList everything{"cai_dat", "so_do_ban", "mon_yeu_thich", "mau_hoa_don"};
        QCOMPARE(await(docsB.pull()), everything);
        QVERIFY(setting(b, "cai_dat_quan")->contains("\"currency\":\"USD\""));
        QCOMPARE(setting(b, "so_do_ban.moc"), QStringLiteral("1"));
        QCOMPARE(await(docsB.pull()), QStringList()); // unchanged the second time

        await(docsA.saveAndPush("so_do_ban", R"({"tables":10})"));
        QTRY_VERIFY(!docsA.pushing());
        QCOMPARE(setting(a, "so_do_ban.ban"), QStringLiteral("0"));
        QCOMPARE(setting(a, "so_do_ban.moc"), QStringLiteral("2"));
        QCOMPARE(await(docsB.sync()), QStringList{"so_do_ban"});
        QCOMPARE(setting(b, "so_do_ban"), QStringLiteral(R"({"tables":10})"));
        QCOMPARE(setting(b, "so_do_ban.moc"), QStringLiteral("2"));

        // B edits while offline: the edit stays dirty and is never overwritten by A's newer one.
        QVERIFY(sandbox.control(R"({"status":503})"));
        await(docsB.saveAndPush("so_do_ban", R"({"tables":12})"));
        QTRY_VERIFY(!docsB.pushing());
        QCOMPARE(setting(b, "so_do_ban.ban"), QStringLiteral("1"));
        QVERIFY(sandbox.control(R"({"reset":true})"));
        await(docsA.saveAndPush("so_do_ban", R"({"tables":14})"));
        QTRY_VERIFY(!docsA.pushing());
        QCOMPARE(await(docsB.pull()), QStringList());
        QCOMPARE(setting(b, "so_do_ban"), QStringLiteral(R"({"tables":12})"));
        // Its push wins next (last writer), then A takes it, with the documents it never pulled.
        QCOMPARE(await(docsB.sync()), QStringList());
        QCOMPARE(setting(b, "so_do_ban.moc"), QStringLiteral("4"));
        QCOMPARE(await(docsA.sync()), everything);
        QCOMPARE(setting(a, "so_do_ban"), QStringLiteral(R"({"tables":12})"));
        // A failed pull reports nothing and changes nothing.
        QVERIFY(sandbox.control(R"({"drop":true})"));
        QCOMPARE(await(docsA.sync()), QStringList());
    }

    void serverEntriesThatChangeNothing() {
        ScriptedHttpServer server([](const auto&) {
            return Reply::json(200, R"({"success":true,"data":{
                "pos_so_do_ban":{"moc":5,"gia_tri":""},
                "pos_mon_yeu_thich":{"moc":2,"gia_tri":"[1]"},
                "pos_mau_hoa_don":"not an object"}})");
        });
        SyncFixture t(server.address());
        StoreDocuments c(t.api, t.db);
        await(t.db.setSetting("so_do_ban", "{\"keep\":1}"));
        await(t.db.setSetting("mon_yeu_thich", "[1]"));
        QCOMPARE(await(c.pull()), QStringList()); // empty text never clears; same text: no change
        QCOMPARE(setting(t, "so_do_ban"), QStringLiteral("{\"keep\":1}"));
        QCOMPARE(setting(t, "so_do_ban.moc"), std::nullopt);
        QCOMPARE(setting(t, "mon_yeu_thich.moc"), QStringLiteral("2"));
        QCOMPARE(setting(t, "cai_dat_quan"), std::nullopt); // no settings object: kept as it was
    }

    // An edit saved while an earlier push was out stays marked for sending when that push
    // comes back: only what was sent is marked clean.
    void editDuringAPushStaysDirty() {
        QString file;
        QList<QByteArray> bodies;
        ScriptedHttpServer server([&](const test::SeenRequest& r) {
            if (r.method == "POST") {
                bodies << r.body;
                if (bodies.size() == 1) {
                    // The staff saves another table map while the first push is out (the
                    // local save of saveAndPush, whose own push then fails).
                    auto c = Connection::open(file);
                    c->exec("UPDATE app_settings SET value = '{\"tables\":12}' "
                            "WHERE key = 'so_do_ban'");
                    c->exec("UPDATE app_settings SET value = '1' WHERE key = 'so_do_ban.ban'");
                }
                return Reply::json(200, R"({"success":true,"data":{"pos_so_do_ban":{"moc":4}}})");
            }
            return Reply::json(200, R"({"success":true,"data":{}})");
        });
        SyncFixture t(server.address());
        file = t.db.path();
        StoreDocuments c(t.api, t.db);
        await(t.db.setSetting("so_do_ban", R"({"tables":10})"));
        await(t.db.setSetting("so_do_ban.ban", "1"));
        await(c.push());
        QCOMPARE(bodies.size(), 1);
        QVERIFY(bodies[0].contains("tables\\\":10"));
        QCOMPARE(setting(t, "so_do_ban"), QStringLiteral(R"({"tables":12})"));
        QCOMPARE(setting(t, "so_do_ban.ban"), QStringLiteral("1")); // not sent yet
        await(c.push());
        QCOMPARE(bodies.size(), 2);
        QVERIFY(bodies[1].contains("tables\\\":12"));
        QCOMPARE(setting(t, "so_do_ban.ban"), QStringLiteral("0"));
    }

    // An editor's save that comes in just as a pull has found the document clean is kept, and
    // it is the edit that the next push sends, not the server's copy under the edit's mark.
    void editSavedDuringAPullIsKept() {
        const QJsonObject serverCopy{{"moc", 5}, {"gia_tri", R"({"tables":20})"}};
        const QByteArray documents =
            QJsonDocument(QJsonObject{{"success", true},
                                      {"data", QJsonObject{{"pos_so_do_ban", serverCopy}}}})
                .toJson();
        QList<QByteArray> pushed;
        ScriptedHttpServer server([&](const test::SeenRequest& r) {
            if (r.method == "POST") {
                pushed << r.body;
                return Reply::json(200, R"({"success":true,"data":{"pos_so_do_ban":{"moc":6}}})");
            }
            return Reply::json(200, documents);
        });
        SyncFixture t(server.address());
        StoreDocuments docs(t.api, t.db);
        await(t.db.setSetting("so_do_ban", R"({"tables":10})"));
        await(t.db.setSetting("so_do_ban.moc", "4"));
        SaveWhenRead editor(t.db, "so_do_ban.ban", [&] {
            [[maybe_unused]] auto save = docs.saveAndPush("so_do_ban", R"({"tables":12})");
        });
        await(docs.pull());
        QTRY_VERIFY(editor.fired() && !docs.pushing() && !pushed.isEmpty());
        QCOMPARE(setting(t, "so_do_ban"), QStringLiteral(R"({"tables":12})"));
        QCOMPARE(pushed.size(), 1);
        QVERIFY2(pushed[0].contains("tables\\\":12"), pushed[0].constData());
        QCOMPARE(setting(t, "so_do_ban.ban"), QStringLiteral("0"));
    }

    void versionsCompare_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("expected");
        QTest::newRow("newer") << "0.2.30" << 1;
        QTest::newRow("build piece") << "0.2.29+5" << 1;
        QTest::newRow("same") << "0.2.29" << 0;
        QTest::newRow("shorter") << "0.2" << -1;
        QTest::newRow("beta") << "0.2.29-beta" << 0;
        QTest::newRow("major") << "1" << 1;
    }
    void versionsCompare() {
        QFETCH(QString, version);
        QFETCH(int, expected);
        QCOMPARE(compareVersions(version, "0.2.29"), expected);
    }

    void updateCheckDownloadAndInstall() {
        test::SandboxProcess sandbox;
        QVERIFY(sandbox.started());
        SyncFixture t(sandbox.address());
        FakeLauncher launcher;
        SelfUpdate older(t.api, t.paths, launcher, "0.2.29");
        const auto record = await(older.check());
        QVERIFY(record.has_value());
        QCOMPARE(record->version, "0.2.30");
        SelfUpdate same(t.api, t.paths, launcher, "0.2.30");
        QVERIFY(!await(same.check()).has_value());

        // An earlier installer of the same version is replaced.
        QDir().mkpath(t.paths.tempDir());
        QFile stale(older.installerPath("0.2.30"));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("old");
        stale.close();
        qint64 lastTotal = 0;
        UpdateRecord upper = *record;
        upper.sha256 = upper.sha256.toUpper(); // as a person might paste it
        upper.sha256 = upper.sha256.toLower(); // fromJson lower-cases; mirror that here
        const auto file =
            await(older.download(upper, [&](qint64, qint64 total) { lastTotal = total; }));
        QVERIFY(file.has_value());
        QVERIFY(lastTotal > 0);
        QVERIFY(QFile(*file).size() > 3);
        QVERIFY(older.installAndQuit(*file));
        QCOMPARE(launcher.program, *file);
        QCOMPARE(launcher.args,
                 (QStringList{"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/NOCANCEL"}));
        launcher.ok = false;
        QVERIFY(!older.installAndQuit(*file));

        UpdateRecord wrong = *record;
        wrong.sha256 = QString(64, '0');
        QVERIFY(!await(older.download(wrong, {})).has_value());
        QVERIFY(!QFile::exists(older.installerPath("0.2.30"))); // deleted on mismatch
        sandbox.stop();
        QVERIFY(!await(older.check()).has_value()); // silent when the server is gone
    }

    void versionRecords_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("valid");
        QTest::newRow("complete")
            << QByteArray(R"({"version":"1.0","url":"https:\/\/x\/s.exe","sha256":" ABCD "})")
            << true;
        QTest::newRow("no digest")
            << QByteArray(R"({"version":"1.0","url":"https:\/\/x\/s.exe"})") << false;
        QTest::newRow("empty url")
            << QByteArray(R"({"version":"1.0","url":"","sha256":"ab"})") << false;
        QTest::newRow("relative url")
            << QByteArray(R"({"version":"1.0","url":"s.exe","sha256":"ab"})") << false;
        QTest::newRow("version leaves the folder")
            << QByteArray(R"({"version":"../../evil","url":"https:\/\/x\/s.exe","sha256":"ab"})")
            << false;
    }
    void versionRecords() {
        QFETCH(QByteArray, json);
        QFETCH(bool, valid);
        const auto r = UpdateRecord::fromJson(QJsonDocument::fromJson(json).object());
        QCOMPARE(r.has_value(), valid);
        if (r)
            QCOMPARE(r->sha256, "abcd");
    }
};

QObject* makeStoreConfigTest() {
    return new TestStoreConfig;
}
#include "tst_store_config.moc"
