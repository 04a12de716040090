/*
 * Provides a fixture holding a till's preferences, secret store, session, API client, store
 * database and invoice journal, all under temporary paths with a fixed fake clock. open, or
 * activate against a sandbox, must run before pay, exec, count, request, check or
 * corruptIndexPage, since those use db and the session's ids. pay numbers and queues invoices
 * through the database and journal as the till does. request and check run the till check over
 * those files. corruptIndexPage damages the database file directly.
 */
#pragma once

#include "test_env.h"

#include "api/api_client.h"
#include "api/pos_api.h"
#include "db/app_db.h"
#include "db/invoice_journal.h"
#include "db/sqlite.h"
#include "platform/preferences.h"
#include "platform/secret_store.h"
#include "shell/config.h"
#include "shell/session.h"
#include "support/till_check.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace kivora::test {

// A till with a real store file and backup journal that the tests take apart on purpose:
// business 12, store 3, location 40, till 2, or the device a sandbox gives it.
struct DamagedTill {
    // TempPaths supplies the data directory used by both the journal and the database, so it is
    // declared before both.
    TempPaths paths;
    // A fixed time keeps invoice prefixes, report headers and bundle names predictable across
    // runs.
    FakeClock clock{QDateTime(QDate(2025, 3, 14), QTime(11, 30)).toMSecsSinceEpoch()};
    QTemporaryDir prefsDir;
    SettingsPreferences prefs{prefsDir.filePath("prefs.ini")};
    MemorySecretStore secrets;
    Session session{prefs, secrets, clock};
    Config config;
    ApiClient client;
    PosApi api{client};
    InvoiceJournal journal{paths};
    std::unique_ptr<AppDb> db;

    // The client reads the session's token on every request, so the token saved by open is the one
    // sent to the server.
    explicit DamagedTill(const QString& address = QStringLiteral("http://127.0.0.1:9"))
        : config(prefs, address), client(
                                      address, [this] { return session.deviceToken(); }, [] {}) {}

    void open(qint64 business = 12, qint64 franchise = 3, qint64 location = 40, qint64 till = 2,
              const QString& token = QStringLiteral("tok-7f3a9c1e5b")) {
        // Saves the ids, store code and token in the session first; AppDb is then opened for that
        // business and franchise.
        await(session.save(business, franchise, location, till, QStringLiteral("Q001"), token, 8));
        db = std::make_unique<AppDb>(paths, clock, business, franchise);
    }

    // Signs in to a real sandbox as a new device and opens its store's file.
    void activate(const QString& uid) {
        // Activates with the fixed test account and the given uid, so each distinct uid registers
        // a new device. The device ids and the token from the reply are passed to open.
        const QJsonObject a = await(api.activate("thungan", "1234", "4712", "t", uid));
        const QJsonObject d = a.value("device").toObject();
        open(d.value("business_id").toInteger(), d.value("franchise_id").toInteger(),
             d.value("location_id").toInteger(), d.value("pos_no").toInteger(),
             a.value("token").toString());
    }

    // Builds the invoice number prefix from the clock's yyMMdd date, the franchise and the till.
    // With the defaults that is BL.<yyMMdd>.3.2., and a missing id becomes 0.
    QString prefix() const {
        return QStringLiteral("BL.%1.%2.%3.")
            .arg(clock.now().toString(QStringLiteral("yyMMdd")))
            .arg(session.franchiseId().value_or(0))
            .arg(session.posNo().value_or(0));
    }

    // Returns compact JSON for a final invoice with a fixed table name and a default total of
    // 12.5.
    static QByteArray invoice(const QString& no, qint64 location, const QDateTime& at,
                              double total = 12.5) {
        return QJsonDocument(QJsonObject{{"invoice_code", no},
                                         {"location_id", location},
                                         {"status", "final"},
                                         {"transaction_date",
                                          at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
                                         {"table_name", "Table 4"},
                                         {"final_total", total}})
            .toJson(QJsonDocument::Compact);
    }

    // A payment as the till makes it: numbered, journaled and queued in one transaction.
    QString pay() {
        // Dereferences locationId, so the session must have been saved by open first.
        const qint64 location = *session.locationId();
        const QDateTime at = clock.now();
        // A fresh UUID makes each payment a separate queue entry. The lambda receives the number
        // the database assigns and builds the invoice body with it.
        const NumberedInvoice n = await(db->numberAndQueueInvoice(
            prefix(), location, QUuid::createUuid().toString(QUuid::WithoutBraces),
            [location, at](const QString& no) { return invoice(no, location, at); }, &journal));
        return n.invoiceNo;
    }

    void exec(const QString& sql) {
        await(db->run([sql](Connection& c) { c.exec(sql); }));
    }
    // Returns the first column of the first row, or -1 when the query yields no row.
    qint64 count(const QString& sql) {
        return await(db->run([sql](Connection& c) {
            Query q = c.prepare(sql.toUtf8().constData());
            return q->step() ? q->int64(0) : qint64(-1);
        }));
    }

    // Copies the session's ids and the clock's time into the request; server decides whether the
    // check also compares with the server.
    CheckRequest request(bool server = false) const {
        CheckRequest r;
        r.dataDir = paths.dataDir();
        r.journalPath = journal.path();
        r.compareWithServer = server;
        r.businessId = session.businessId();
        r.franchiseId = session.franchiseId();
        r.locationId = session.locationId();
        r.posNo = session.posNo();
        r.nowMs = clock.nowMs();
        return r;
    }

    // Waits for runTillCheck to finish; api is what the check uses when it compares with the
    // server.
    CheckReport check(bool server = false) { return await(runTillCheck(request(server), &api)); }

    // Writes garbage over the first page of an index: the file opens and its tables read, but
    // SQLite's own check finds the damage.
    void corruptIndexPage(const char* index) {
        // rootpage is the 1-based page number of the index's root page. With pages of 4096 bytes
        // and a root page of 5, for example, the write below starts at byte 4 × 4096 + 8 = 16 392.
        const qint64 page =
            count(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = '%1'")
                      .arg(QLatin1String(index)));
        const qint64 size = count(QStringLiteral("PRAGMA page_size"));
        // Closes the database before the raw write, so no open connection holds the file while its
        // bytes change.
        await(db->close());
        QFile f(db->path());
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.seek((page - 1) * size + 8));
        // Overwrites 64 bytes of that page with a fixed filler byte.
        f.write(QByteArray(64, char(0x5a)));
        f.close();
    }
};

} // namespace kivora::test
