#include "sandbox_process.h"
#include "stored_sales.h"
#include "till.h"

#include "db/db_files.h"
#include "db/sqlite.h"
#include "platform/paths.h"
#include "sync/sync_service.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <functional>

using namespace kivora;

namespace {
struct Run {
    bool finished = false;
    bool killed = false; // by the injector's SIGKILL
    int exitCode = -1;
    QString out;
};

// Runs a helper on `folder`; with `killAt` > 0 under the injector, which kills it just before
// its k-th write, sync, rename or unlink of a file in the folder.
Run runHelper(const QString& program, const QStringList& args, const QString& folder,
              long killAt = 0, const QHash<QString, QString>& extraEnv = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = extraEnv.cbegin(); it != extraEnv.cend(); ++it)
        env.insert(it.key(), it.value());
    if (killAt > 0) {
        env.insert("LD_PRELOAD", KIVORA_KILL_AT_WRITE);
        env.insert("KIVORA_KILL_DIR", folder);
        env.insert("KIVORA_KILL_AT", QString::number(killAt));
        // In a sanitizer build the injector comes before the sanitizer's run-time.
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    }
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    Run r;
    r.finished = p.waitForFinished(120000);
    r.killed = p.exitStatus() == QProcess::CrashExit;
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    return r;
}

QStringList paidIn(const QString& out) {
    static const QRegularExpression paid(QStringLiteral("^paid (\\S+)$"),
                                         QRegularExpression::MultilineOption);
    QStringList numbers;
    for (auto it = paid.globalMatch(out); it.hasNext();)
        numbers << it.next().captured(1);
    return numbers;
}

std::unique_ptr<Connection> openStore(const QString& file) {
    return Connection::open(file, true);
}
} // namespace

// Each storing operation — a payment, a catalogue download, the save of a changed table — is
// killed at every one of its file writes in turn (k = 1, 2, … until it completes), then the
// till starts again: nothing it reported stored is lost, no invoice number is used twice, the
// journal and the upload queue agree, the database is sound, and the operation can be redone.
class TestEveryWrite : public QObject {
    Q_OBJECT

    // Runs `args(folder)` in a new folder killed at its k-th write for every k until it
    // completes; `check(folder, run)` restarts and checks after each. Returns the kill points.
    int atEveryWrite(const char* op, const QString& program,
                     const std::function<QStringList(const QString&)>& args,
                     const std::function<void(const QString&, const Run&)>& check,
                     const QHash<QString, QString>& env = {}) {
        int points = 0;
        for (long k = 1; k < 5000; ++k) {
            QTemporaryDir dir;
            const Run first = runHelper(program, args(dir.path()), dir.path(), k, env);
            if (!first.finished) {
                qWarning("%s: the run killed at write %ld did not end", op, k);
                return -1;
            }
            if (!first.killed && first.exitCode != 0) {
                qWarning("%s: the run killed at write %ld failed with %d", op, k, first.exitCode);
                return -1;
            }
            check(dir.path(), first);
            if (QTest::currentTestFailed()) {
                qWarning("%s: after the kill at write %ld", op, k);
                return -1;
            }
            if (!first.killed) {
                std::printf("RESULT every_write_%s_kill_points %d\n", op, points);
                std::fflush(stdout);
                return points;
            }
            ++points;
        }
        return -1; // never completed
    }

    test::SandboxProcess m_server{{"--seed", "large:6"}};
    std::unique_ptr<test::Till> m_till;
    QStringList m_importArgs; // after the folder
    qint64 m_products = 0, m_variations = 0, m_customers = 0;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_server.started());
        m_till = std::make_unique<test::Till>(m_server.address());
        m_till->signIn(QStringLiteral("every-write"));
        const Session& s = m_till->session;
        m_importArgs = {m_server.address(), *s.deviceToken(), QString::number(*s.businessId()),
                        QString::number(*s.franchiseId()), QString::number(*s.locationId())};
    }

    void payment() {
        // Restarts that brought a payment back from the journal (it was not reported paid,
        // yet its invoice is queued): shown, so that the figure says the path was taken.
        int recovered = 0;
        const auto check = [&recovered](const QString& folder, const Run& first) {
            // The restart brings back a payment the journal holds and pays one more table.
            const Run again =
                runHelper(QStringLiteral(KIVORA_PAY_HELPER), {folder, "none"}, folder);
            QVERIFY(again.finished);
            QCOMPARE(again.exitCode, 0);
            auto db = openStore(folder + "/data/kivora_7_3.sqlite");
            QCOMPARE(test::integrityCheck(*db), QStringLiteral("ok"));
            FixedPaths paths(folder + "/data", folder + "/docs", folder + "/tmp");
            QStringList queued = test::queuedInvoices(*db);
            QStringList journaled = test::journaledSales(paths);
            for (const QString& paid : paidIn(first.out) + paidIn(again.out))
                QVERIFY2(queued.contains(paid), qPrintable(paid + " was paid and is lost"));
            // The first payment is there when it was reported or its journal line survived.
            QVERIFY2(queued.size() == 2 || (queued.size() == 1 && paidIn(first.out).isEmpty()),
                     qPrintable(queued.join(' ')));
            QCOMPARE(QSet<QString>(queued.cbegin(), queued.cend()).size(), queued.size());
            std::sort(queued.begin(), queued.end());
            std::sort(journaled.begin(), journaled.end());
            QCOMPARE(journaled, queued);
            QCOMPARE(test::countRows(*db, "SELECT COUNT(*) FROM open_orders"), 0);
            // Every paid invoice has its "payment" order log, once, and no log is left over.
            QCOMPARE(test::countRows(*db, test::kInvoicesWithoutOnePaymentLog), 0);
            QCOMPARE(test::countRows(*db, test::kPaymentLogsWithoutInvoice), 0);
            // And is counted in the shift's Z report, once.
            QCOMPARE(test::countRows(*db, test::kInvoicesNotInTheShiftOnce), 0);
            QCOMPARE(test::countRows(*db, test::kShiftSalesWithoutInvoice), 0);
            if (paidIn(first.out).isEmpty() && queued.size() == 2)
                ++recovered;
        };
        const int points = atEveryWrite(
            "payment", QStringLiteral(KIVORA_PAY_HELPER),
            [](const QString& folder) {
                return QStringList{folder, "none"};
            },
            check);
        std::printf("RESULT every_write_payment_recovered_from_journal %d\n", recovered);
        QVERIFY(points > 0);
    }

    // A table paid as two bills, killed at every write: after the restart pays what is left,
    // the table's invoices add up to its total exactly — no bill lost, none paid twice.
    void splitPayment() {
        const auto check = [](const QString& folder, const Run&) {
            const Run again =
                runHelper(QStringLiteral(KIVORA_PAY_HELPER), {folder, "none"}, folder);
            QVERIFY(again.finished);
            QCOMPARE(again.exitCode, 0);
            auto db = openStore(folder + "/data/kivora_7_3.sqlite");
            QCOMPARE(test::integrityCheck(*db), QStringLiteral("ok"));
            FixedPaths paths(folder + "/data", folder + "/docs", folder + "/tmp");
            QStringList queued = test::queuedInvoices(*db);
            QStringList journaled = test::journaledSales(paths);
            const QSet<QString> unique(queued.cbegin(), queued.cend());
            QCOMPARE(unique.size(), queued.size());
            std::sort(queued.begin(), queued.end());
            std::sort(journaled.begin(), journaled.end());
            QCOMPARE(journaled, queued);
            QCOMPARE(test::countRows(*db, "SELECT COUNT(*) FROM open_orders"), 0);
            QCOMPARE(test::countRows(*db, test::kInvoicesWithoutOnePaymentLog), 0);
            QCOMPARE(test::countRows(*db, test::kInvoicesNotInTheShiftOnce), 0);
            QCOMPARE(test::countRows(*db, test::kShiftSalesWithoutInvoice), 0);
            Query sum = db->prepare(
                "SELECT ROUND(SUM(json_extract(payload, '$.final_total')) * 10000) FROM "
                "sync_queue WHERE sync_type = 'invoice' AND json_extract(payload, "
                "'$.table_name') = 'Table 1'");
            QVERIFY(sum->step());
            QCOMPARE(sum->int64(0), 100000); // 2 × 3.50 + 1.00 + 2.00
        };
        const int points = atEveryWrite("split_payment", QStringLiteral(KIVORA_PAY_HELPER),
                                        [](const QString& folder) {
                                            return QStringList{folder, "none"};
                                        },
                                        check, {{"KIVORA_PAY_SPLIT", "1"}});
        QVERIFY(points > 0);
    }

    void catalogueImport() {
        const auto program = QStringLiteral(KIVORA_STORE_OPS_HELPER);
        const Session& s = m_till->session;
        const auto args = [this](const QString& folder) {
            return QStringList{"import", folder} + m_importArgs;
        };
        const auto stored = [&s](const QString& folder) {
            return openStore(
                dbfiles::databaseFilePath(folder + "/data", s.businessId(), s.franchiseId()));
        };
        // What a download that is never interrupted stores.
        {
            QTemporaryDir dir;
            const Run clean = runHelper(program, args(dir.path()), dir.path());
            QVERIFY(clean.finished);
            QCOMPARE(clean.exitCode, 0);
            auto db = stored(dir.path());
            m_products = test::countRows(*db, "SELECT COUNT(*) FROM products");
            m_variations = test::countRows(*db, "SELECT COUNT(*) FROM variations");
            m_customers = test::countRows(*db, "SELECT COUNT(*) FROM customers");
            QVERIFY(m_products > 0 && m_variations > 0 && m_customers > 0);
        }
        const QString watermark =
            SyncService::watermarkKey(s.businessId().value_or(0), s.locationId().value_or(0));
        const auto check = [&](const QString& folder, const Run&) {
            const Run again = runHelper(program, args(folder), folder);
            QVERIFY(again.finished);
            QCOMPARE(again.exitCode, 0);
            auto db = stored(folder);
            QCOMPARE(test::integrityCheck(*db), QStringLiteral("ok"));
            QCOMPARE(test::countRows(*db, "SELECT COUNT(*) FROM products"), m_products);
            QCOMPARE(test::countRows(*db, "SELECT COUNT(*) FROM variations"), m_variations);
            QCOMPARE(test::countRows(*db, "SELECT COUNT(*) FROM customers"), m_customers);
            Query q = db->prepare("SELECT COUNT(*) FROM app_settings WHERE key = ?");
            q->bind(1, watermark);
            QVERIFY(q->step());
            QCOMPARE(q->int64(0), 1);
        };
        QVERIFY(atEveryWrite("catalogue_import", program, args, check) > 0);
    }

    void openTableSave() {
        const auto program = QStringLiteral(KIVORA_STORE_OPS_HELPER);
        const auto check = [&](const QString& folder, const Run& first) {
            const Run again = runHelper(program, {"table", folder}, folder);
            QVERIFY(again.finished);
            QCOMPARE(again.exitCode, 0);
            // The table is found as it was before the save or as saved, never lost or torn;
            // once the save was reported, as saved.
            const bool saved = first.out.contains(QLatin1String("saved"));
            QVERIFY2(again.out.startsWith(QLatin1String("found 3")) ||
                         (!saved && again.out.startsWith(QLatin1String("found 2"))),
                     qPrintable(again.out));
            auto db = openStore(folder + "/data/kivora_7_3.sqlite");
            QCOMPARE(test::integrityCheck(*db), QStringLiteral("ok"));
            QCOMPARE(test::countRows(*db, "SELECT COUNT(*) FROM open_orders"), 1);
            Query q = db->prepare("SELECT payload, updated_at FROM open_orders");
            QVERIFY(q->step());
            const std::optional<TableOrder> order = fromDocument(q->text(0), q->int64(1));
            QVERIFY(order);
            QCOMPARE(order->lines.size(), 3);
        };
        QVERIFY(atEveryWrite(
                    "open_table_save", program,
                    [](const QString& folder) {
                        return QStringList{"table", folder};
                    },
                    check) > 0);
    }
};

KIVORA_TEST_MAIN(TestEveryWrite)
#include "tst_every_write.moc"
