// A till started on what a crash or a failing disk leaves behind: its store database cut short,
// its backup journal ending in half a line, a disk that fills up during a payment. Staff are
// told what happened, no paid invoice is lost and no invoice number is handed out twice.

#include "../e2e/till.h"

#include "sandbox_process.h"

#include "db/sqlite.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <cstdio>

using namespace kivora;
using namespace kivora::test;

namespace {

const QString kDamaged = QStringLiteral(
    "This store's data on the till was damaged and has been set aside (%1). %2 paid invoice(s) "
    "were restored from the backup log and will upload; products and settings are downloaded "
    "again.");

// What the first sign-in gave the till: the same device starts again in every case.
struct Device {
    qint64 business = 0, franchise = 0, location = 0, posNo = 0, user = 0;
    QString franchiseName, token;
};

struct Paid {
    QString uuid, number;
};

qint64 sequenceOf(const QString& number) {
    return number.section(QLatin1Char('.'), -1).toLongLong();
}

// The invoices of `location` in the journal (voided payments and other stores left out).
QList<Paid> journalled(const InvoiceJournal& journal, qint64 location) {
    QList<Paid> paid;
    QSet<QString> voided;
    for (const QByteArray& line : journal.lastLines(std::numeric_limits<qint64>::max())) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.value("void").toBool())
            voided.insert(o.value("uuid").toString());
        else if (o.value("payload").toObject().value("location_id").toInteger() == location)
            paid.append({o.value("uuid").toString(), o.value("ma_hoa_don").toString()});
    }
    paid.removeIf([&](const Paid& p) { return voided.contains(p.uuid); });
    return paid;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A till with the device's stored session, its files replaced by `store` and `journal`
// before anything opens them; the server is not reachable.
void resume(Till& till, const Device& d, const QByteArray& store, const QByteArray& journal) {
    await(till.session.save(d.business, d.franchise, d.location, d.posNo, d.franchiseName, d.token,
                            d.user));
    till.session.saveStaffName("Lan");
    till.db = std::make_unique<AppDb>(till.paths, till.clock, d.business, d.franchise);
    writeFile(till.db->path(), store);
    writeFile(till.journal.path(), journal);
    till.sync = std::make_unique<SyncService>(till.api, *till.db, till.session, till.images);
    till.storeDocuments = std::make_unique<StoreDocuments>(till.api, *till.db);
    till.open();
}

// Rings up `product` on `table`.
void ringUp(Till& till, qint64 table, const Prod& product) {
    till.core->state.select(table);
    till.port.openTables.push_back(OpenTableAnswer{OpenTableTab::arrange, "2", "Walk-in", {}});
    await(till.core->lines.add(product));
}

// Pays `table` in cash.
void pay(Till& till, qint64 table) {
    till.core->state.select(table);
    till.port.payments.push_back(PaymentAnswer{"cash", "USD", 100, 0, false});
    await(till.core->payment.pay());
}

void ringUpAndPay(Till& till, qint64 table, const Prod& product) {
    ringUp(till, table, product);
    pay(till, table);
}

// The uuids of `paid` that the upload queue holds (waiting or sent).
int queued(Till& till, const QList<Paid>& paid) {
    int n = 0;
    for (const Paid& p : paid)
        n += await(till.db->run([uuid = p.uuid](Connection& c) {
            Query q = c.prepare("SELECT 1 FROM sync_queue WHERE uuid = ?");
            q->bind(1, uuid);
            return q->step() ? 1 : 0;
        }));
    return n;
}

// Uses up the store file's room: no more pages, and whatever room is left in the pages it has,
// down to the smallest gaps (rows already sent are never sent again).
void fillDisk(Till& till) {
    await(till.db->run([](Connection& c) {
        Query pages = c.prepare("PRAGMA page_count");
        pages->step();
        c.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages->int64(0)));
        static int n = 0;
        for (const int size : {4000, 1000, 250, 60, 8}) {
            try {
                for (int i = 0; i < 100000; ++i, ++n)
                    c.exec(QStringLiteral("INSERT INTO sync_queue (uuid, sync_type, payload, "
                                          "status, location_id, created_at) VALUES ('fill-%1', "
                                          "'fill', '%2', 'DONE', 0, 0)")
                               .arg(n)
                               .arg(QString(size, 'x')));
            } catch (const DbError&) {
            }
        }
    }));
}

void freeDisk(Till& till) {
    await(till.db->run([](Connection& c) { c.exec("PRAGMA max_page_count = 1073741823"); }));
}

} // namespace

class TestTornStore : public QObject {
    Q_OBJECT

private:
    SandboxProcess m_sandbox;
    Device m_device;
    Prod m_product;
    QByteArray m_store;   // the store database after four paid invoices, closed cleanly
    QByteArray m_journal; // the journal then, with other stores' lines after ours
    QList<Paid> m_paid;
    qint64 m_lastNo = 0;
    int m_cases = 0, m_recovered = 0;
    // Each till stays until the end, as the app keeps a replaced store's objects: work its
    // selling screen left running (an upload, a last save) finishes on live objects.
    std::vector<std::unique_ptr<Till>> m_tills;
    Till& newTill() {
        m_tills.push_back(std::make_unique<Till>(m_sandbox.address()));
        return *m_tills.back();
    }

    // Opens the till on the given files and checks what every start must give: all paid
    // invoices queued, and the next payment numbered past every number already used.
    void startAndPay(const QByteArray& store, const QByteArray& journal, bool damaged) {
        Till& till = newTill();
        resume(till, m_device, store, journal);
        ++m_cases;
        const auto copy = till.db->damagedCopy();
        QCOMPARE(copy.has_value(), damaged);
        if (damaged) {
            QVERIFY(QFile::exists(*copy)); // kept for support
            const auto notice = std::find_if(
                till.port.snacks.cbegin(), till.port.snacks.cend(),
                [](const QString& s) { return s.startsWith(kDamaged.section('(', 0, 0)); });
            QVERIFY2(notice != till.port.snacks.cend(), qPrintable(till.port.snacks.join('\n')));
            static const QRegularExpression count(QStringLiteral("\\)\\. (\\d+) paid"));
            const QString restored = count.match(*notice).captured(1);
            QCOMPARE(*notice, kDamaged.arg(QFileInfo(*copy).fileName(), restored));
            m_recovered += restored.toInt();
        }
        QCOMPARE(queued(till, m_paid), m_paid.size());

        ringUpAndPay(till, 7, m_product);
        QVERIFY2(!till.core->state.book.isOpen(7), qPrintable(till.port.snacks.join('\n')));
        const QList<Paid> now = journalled(till.journal, m_device.location);
        QCOMPARE(now.size(), m_paid.size() + 1);
        QCOMPARE(sequenceOf(now.last().number), m_lastNo + 1);
    }

private Q_SLOTS:
    // Four invoices paid on a working till; then the server goes away for the rest of the test,
    // so every start relies on what the till keeps itself.
    void initTestCase() {
        QVERIFY(m_sandbox.started());
        Till& till = newTill();
        till.signIn("win-torn-store");
        m_device = {*till.session.businessId(),
                    *till.session.franchiseId(),
                    *till.session.locationId(),
                    till.session.posNo().value_or(0),
                    8,
                    till.session.storeName().value_or(QString()),
                    till.session.deviceToken().value_or(QString())};
        SellingCore& core = till.open();
        QTRY_VERIFY_WITH_TIMEOUT(!core.catalogue.empty(), 15000);
        m_product = till.product("phở");
        for (qint64 table = 1; table <= 4; ++table)
            ringUpAndPay(till, table, m_product);
        m_paid = journalled(till.journal, m_device.location);
        QCOMPARE(m_paid.size(), 4);
        m_lastNo = sequenceOf(m_paid.last().number);
        // Other stores on this till write to the same journal: ours are no longer its tail.
        for (int i = 0; i < 600; ++i)
            QVERIFY(till.journal.write(QStringLiteral("XX.%1").arg(i),
                                       "{\"location_id\":999999,\"filler\":\"" +
                                           QByteArray(500, 'f') + "\"}",
                                       QStringLiteral("other-%1").arg(i), till.clock.now()));
        till.core.reset();
        // Everything committed is moved into the file itself, as a clean shutdown leaves it.
        QCOMPARE(await(till.db->run([](Connection& c) {
                     Query q = c.prepare("PRAGMA wal_checkpoint(TRUNCATE)");
                     return q->step() ? q->int64(0) : qint64(-1);
                 })),
                 qint64(0));
        m_store = readFile(till.db->path());
        m_journal = readFile(till.journal.path());
        QVERIFY(m_store.size() > 8192);
        m_sandbox.stop();
    }

    // The store database cut short: at its header, and at points drawn at random (the seed is
    // fixed, so a failure can be replayed).
    // An empty file is what SQLite makes of a new one as well: nothing to set aside, but the
    // whole journal is read all the same.
    void storeCutShort_data() {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<bool>("damaged");
        QTest::newRow("empty file") << qsizetype(0) << false;
        QTest::newRow("inside the header") << qsizetype(60) << true;
        QTest::newRow("after the first page") << qsizetype(4096) << true;
        QRandomGenerator random(20261215);
        for (int i = 0; i < 5; ++i) {
            const auto size = qsizetype(random.bounded(4097, int(m_store.size())));
            QTest::addRow("cut at %lld", qint64(size)) << size << true;
        }
    }
    void storeCutShort() {
        QFETCH(qsizetype, size);
        QFETCH(bool, damaged);
        startAndPay(m_store.left(size), m_journal, damaged);
    }

    // A crash in the middle of the next journal line: the payment it belonged to never
    // committed (the staff saw it fail), so the half line is no sale, and the next line written
    // starts on a line of its own.
    void journalEndsInHalfALine_data() {
        QTest::addColumn<bool>("storeCut");
        QTest::newRow("store intact") << false;
        QTest::newRow("store cut short too") << true;
    }
    void journalEndsInHalfALine() {
        QFETCH(bool, storeCut);
        const QByteArray whole =
            InvoiceJournal::record(QStringLiteral("%1%2")
                                       .arg(m_paid.last().number.chopped(5))
                                       .arg(m_lastNo + 1, 5, 10, QLatin1Char('0')),
                                   QStringLiteral("{\"location_id\":%1,\"final_total\":9}")
                                       .arg(m_device.location)
                                       .toUtf8(),
                                   QStringLiteral("torn-uuid"), QDateTime::currentDateTime());
        const QByteArray torn = m_journal + whole.left(whole.size() / 2);
        startAndPay(storeCut ? m_store.left(m_store.size() / 2) : m_store, torn, storeCut);
    }

    // The disk fills up in the middle of a payment: it is refused with the reason, the order
    // stays on its table, nothing is queued; once there is room the same order is paid.
    void diskFullDuringPayment() {
        Till& till = newTill();
        resume(till, m_device, m_store, m_journal);
        ++m_cases;
        ringUp(till, 5, m_product);
        fillDisk(till);
        const qint64 before = till.count("SELECT COUNT(*) FROM sync_queue");
        pay(till, 5);
        QVERIFY(till.core->state.book.isOpen(5));
        QCOMPARE(till.core->state.peek(5).lines.size(), 1);
        QVERIFY2(till.port.snacks.contains(QStringLiteral("Payment not saved (database or disk is "
                                                          "full) — the order is still on Table "
                                                          "5")),
                 qPrintable(till.port.snacks.join('\n')));
        QCOMPARE(till.count("SELECT COUNT(*) FROM sync_queue"), before);

        freeDisk(till);
        pay(till, 5);
        QVERIFY(!till.core->state.book.isOpen(5));
        const QList<Paid> now = journalled(till.journal, m_device.location);
        // The refused payment's number was given back with its rollback (its journal line is
        // voided), so the paid one takes it: still past every number of a sale.
        QCOMPARE(sequenceOf(now.last().number), m_lastNo + 1);
        QCOMPARE(queued(till, now), now.size());
    }

    // The disk fills up while staff ring up: each tap still does all it does on the screen
    // (opening the table did not add the dish), staff are told once that the till cannot save,
    // and once there is room the table is saved again.
    void diskFullWhileSelling() {
        Till& till = newTill();
        resume(till, m_device, m_store, m_journal);
        ++m_cases;
        fillDisk(till);
        ringUp(till, 7, m_product); // opens the table, whose order-log record cannot be written
        await(till.core->lines.add(m_product));
        await(till.core->lines.add(m_product));
        QCOMPARE(till.core->state.peek(7).lines.size(), 1);
        QCOMPARE(till.core->state.peek(7).lines.first().qty, 3);
        // The table's record may still fit where the paid tables' records were; whether it does
        // or not, the order log's failures are told once.
        await(till.core->tableSync.saveChangedTables());
        await(till.core->lines.changeQty(0, -1)); // logged: fails again
        await(till.core->tableSync.saveChangedTables());
        const auto notices = [&] {
            return till.port.snacks.filter(QStringLiteral(" not saved on this till ("));
        };
        QCOMPARE(till.port.snacks.filter(QStringLiteral("Order log not saved")),
                 QStringList{"Order log not saved on this till (database or disk is full)"});
        const qsizetype told = notices().size();

        freeDisk(till);
        await(till.core->lines.add(m_product));
        await(till.core->tableSync.saveChangedTables());
        const QList<OpenOrder> stored = await(till.db->openOrders());
        QCOMPARE(stored.size(), 1);
        QVERIFY2(stored.first().payload.contains("\"qty\":3"), qPrintable(stored.first().payload));
        QCOMPARE(notices().size(), told);

        // A new streak of failures is told again: this time the table's own record cannot be
        // written (its page of the file had room left above, so a failing disk stands in).
        await(till.db->run([](Connection& c) {
            for (const char* when : {"INSERT", "UPDATE"})
                c.exec(QStringLiteral("CREATE TEMP TRIGGER fail_open_orders_%1 BEFORE %1 ON "
                                      "main.open_orders BEGIN SELECT RAISE(ABORT, 'disk I/O "
                                      "error'); END;")
                           .arg(QLatin1String(when)));
        }));
        await(till.core->lines.add(m_product));
        await(till.core->tableSync.saveChangedTables());
        QCOMPARE(notices().size(), told + 1);
        QVERIFY2(notices().last().startsWith("Open tables not saved on this till (disk I/O error"),
                 qPrintable(notices().last()));
        await(till.db->run([](Connection& c) {
            c.exec("DROP TRIGGER temp.fail_open_orders_INSERT");
            c.exec("DROP TRIGGER temp.fail_open_orders_UPDATE");
        }));
    }

    void cleanupTestCase() {
        std::printf("RESULT torn_store_cases %d\n", m_cases);
        std::printf("RESULT torn_store_invoices_recovered %d\n", m_recovered);
        std::fflush(stdout);
        QCOMPARE(m_cases, 8 + 2 + 2);
        // Each start on a damaged file restored the four paid invoices from the journal,
        // except where the copied queue still held them.
        QVERIFY(m_recovered > 0);
    }
};

KIVORA_TEST_MAIN(TestTornStore)
#include "tst_torn_store.moc"
