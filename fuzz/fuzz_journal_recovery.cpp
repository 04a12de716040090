// The backup journal read back after a crash: any text, a torn last line included. Recovery
// queues each lost payment of this store once, never one already queued or voided, and a
// second pass finds nothing more.
#include "fuzz_support.h"

#include "db/app_db.h"
#include "db/invoice_journal.h"
#include "db/sqlite.h"

#include <QFile>

using namespace kivora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::startOnce();
    static test::TempPaths paths;
    static test::FakeClock clock;
    static AppDb db(paths, clock, 1, 1);
    static InvoiceJournal journal(paths);
    constexpr qint64 kLocation = 7;
    test::await(db.run([](Connection& c) {
        c.exec("DELETE FROM sync_queue; DELETE FROM open_orders; DELETE FROM invoice_codes");
        return 0;
    }));
    {
        QFile f(journal.path());
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(f.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size));
    }
    const int lines = journal.lastLines().size();
    const int restored = test::await(db.restoreFromJournal(journal, kLocation));
    FUZZ_CHECK(restored >= 0 && restored <= lines);
    const auto queued = test::await(db.run([](Connection& c) {
        Query q = c.prepare("SELECT count(*), count(DISTINCT uuid) FROM sync_queue");
        q->step();
        return std::pair(q->int64(0), q->int64(1));
    }));
    FUZZ_CHECK(queued.first == restored && queued.second == restored);
    FUZZ_CHECK(test::await(db.restoreFromJournal(journal, kLocation)) == 0);
    return 0;
}
