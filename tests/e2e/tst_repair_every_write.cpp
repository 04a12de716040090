// The till check's repair killed at every one of its file writes in turn (k = 1, 2, … until
// it completes): each time the repair is run again to its end, and the till then agrees with
// itself: every journaled invoice queued once, the refused item due, the file sound, and the
// damaged file kept byte for byte.
#include "test_env.h"

#include "db/sqlite.h"
#include "platform/paths.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>

using namespace kivora;

namespace {
// Outcome of one helper run: finished is false when the 120-second wait ran out, killed is set for
// a crash exit, and out holds the helper's standard output for failure messages.
struct Run {
    bool finished = false, killed = false;
    int exitCode = -1;
    QString out;
};

// With killAt above 0 the helper starts with the KIVORA_KILL_AT_WRITE library preloaded and is
// given the folder and the write number through the environment; with 0 it runs plainly to its
// end.
Run runHelper(const QStringList& args, const QString& folder, long killAt = 0) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (killAt > 0) {
        env.insert("LD_PRELOAD", KIVORA_KILL_AT_WRITE);
        env.insert("KIVORA_KILL_DIR", folder);
        env.insert("KIVORA_KILL_AT", QString::number(killAt));
        // A preloaded library comes ahead of the sanitizer runtime, so AddressSanitizer's
        // link-order check is turned off; otherwise a sanitized helper would refuse to start.
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    }
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(KIVORA_REPAIR_HELPER, args);
    Run r;
    r.finished = p.waitForFinished(120000);
    r.killed = p.exitStatus() == QProcess::CrashExit;
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    return r;
}

// Copies each file to the same relative path under the target, making its folders: from "/a", the
// file "/a/data/x" becomes to + "/data/x".
void copyTree(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + file.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(file, target);
    }
}

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Yields the first column of the first row, or -1 when there is no row, so a missing row fails a
// comparison instead of reading as 0.
qint64 count(Connection& c, const char* sql) {
    Query q = c.prepare(sql);
    return q->step() ? q->int64(0) : -1;
}
} // namespace

class TestRepairEveryWrite : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The damaged store is prepared once; each k then works on a fresh copy, so no run sees what
    // an earlier kill left behind.
    void repairSurvivesAKillAtEveryWrite() {
        QTemporaryDir original;
        const Run made = runHelper({"prepare", original.path()}, original.path());
        QVERIFY(made.finished);
        QCOMPARE(made.exitCode, 0);
        const QString store = "/data/kivora_7_3.sqlite";
        const QByteArray damaged = bytesOf(original.path() + store);
        const QByteArray journal = bytesOf(original.path() + "/data/kivora_hoa_don_sao_luu.jsonl");
        QVERIFY(!damaged.isEmpty() && !journal.isEmpty());
        int points = 0;
        // The loop ends at the first k that the first run survives, which is one past the repair's
        // last write.
        for (long k = 1; k < 2000; ++k) {
            QTemporaryDir dir;
            copyTree(original.path(), dir.path());
            const Run first = runHelper({"repair", dir.path()}, dir.path(), k);
            QVERIFY2(first.finished, qPrintable(QString::number(k)));
            // A first run that was not killed must have finished the repair successfully.
            QVERIFY2(first.killed || first.exitCode == 0,
                     qPrintable(QStringLiteral("k=%1: %2").arg(k).arg(first.out)));
            // The second run, with no kill, must complete the repair from whatever state the
            // killed run left.
            const Run again = runHelper({"repair", dir.path()}, dir.path());
            QVERIFY(again.finished);
            QVERIFY2(again.exitCode == 0,
                     qPrintable(QStringLiteral("k=%1: %2").arg(k).arg(again.out)));
            auto c = Connection::open(dir.path() + store, true);
            {
                Query q = c->prepare("PRAGMA integrity_check");
                QVERIFY(q->step());
                QVERIFY2(q->text(0) == "ok",
                         qPrintable(QStringLiteral("k=%1: %2").arg(k).arg(q->text(0))));
            }
            // Four invoices queued under four distinct codes, with four payment entries: no
            // journaled sale lost or queued twice.
            QCOMPARE(count(*c, "SELECT COUNT(*) FROM sync_queue WHERE sync_type = 'invoice'"), 4);
            QCOMPARE(count(*c, "SELECT COUNT(DISTINCT json_extract(payload, '$.invoice_code')) "
                               "FROM sync_queue WHERE sync_type = 'invoice'"),
                     4);
            QCOMPARE(count(*c, "SELECT COUNT(*) FROM sync_queue WHERE json_extract(payload, "
                               "'$.action') = 'payment'"),
                     4);
            // No failed item may still be waiting for a later retry.
            QCOMPARE(count(*c, "SELECT COUNT(*) FROM sync_queue WHERE status = 'FAILED' AND "
                               "next_try_at > 0"),
                     0);
            QCOMPARE(count(*c, "SELECT attempts FROM sync_queue WHERE uuid = "
                               "'5c5c5c5c-0000-4000-8000-000000000005'"),
                     9);
            QCOMPARE(count(*c, "SELECT MAX(max_no) FROM invoice_codes"), 4);
            // Nothing deleted: the damaged file kept whole beside the new one, the journal as
            // it was.
            bool kept = false;
            // The check passes if any kept damaged-* copy matches the original damaged bytes
            // exactly.
            for (const QString& name :
                 QDir(dir.path() + "/data").entryList({"kivora_7_3.sqlite.damaged-*"}, QDir::Files))
                kept = kept || bytesOf(dir.path() + "/data/" + name) == damaged;
            QVERIFY2(kept, qPrintable(QStringLiteral("k=%1").arg(k)));
            QCOMPARE(bytesOf(dir.path() + "/data/kivora_hoa_don_sao_luu.jsonl"), journal);
            // Here points equals k - 1, the number of writes at which a kill was tried.
            if (!first.killed) {
                QVERIFY(first.out.contains("repaired"));
                std::printf("RESULT repair_every_write_kill_points %d\n", points);
                QVERIFY(points > 0);
                return;
            }
            ++points;
        }
        // Reached only if every k up to 1999 still killed the first run.
        QFAIL("the repair never completed");
    }
};

KIVORA_TEST_MAIN(TestRepairEveryWrite)
#include "tst_repair_every_write.moc"
