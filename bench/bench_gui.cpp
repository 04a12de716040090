// The selling screen in the rush, against a real kivora-sandbox seeded with --seed large:20000:
// memory after sign-in, a tap on a product tile, and search-as-you-type. Run by hand or by
// scripts/bench, never as a test. Ends with:
//   RESULT rss_mb_over_baseline <till resident MB after sign-in - bare window resident MB>
//   RESULT tap_ms_over_baseline <tap CPU median - unchanged panel repaint CPU median, ms>
//   RESULT search_p99_ms <keystroke to repainted grid, UI thread CPU, p99, ms>
//   RESULT signin_to_selling_ms_over_floor <sign-in answer to the selling screen painted, median,
//          minus reading the same rows from SQLite and painting the screen once, ms>
// KIVORA_BENCH_SMAPS=<file> keeps the memory map at the moment resident memory is measured;
// KIVORA_BENCH_EXIT_AT_RSS=1 ends the process there, so that heaptrack's "leaked" list is what
// the till holds after sign-in.
// Profile the taps and keystrokes only: valgrind --tool=callgrind --collect-atstart=no (the
// bench switches collection on around each one).
// The search is timed in CPU time of the UI thread (it all runs there) so that a shared,
// loaded machine does not add its waits; the wall-clock figure is printed beside it.

#include "platform/freed_memory.h"
#include "pos_screen_driver.h"
#include "rss.h"
#include "shots.h"

#include <valgrind/callgrind.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <QKeyEvent>
#include <QNetworkReply>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sqlite3.h>

using namespace kivora;
using namespace kivora::test;

namespace {

double processCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// CPU time of the calling (UI) thread: what the till itself spent, whatever else the shared
// machine is running at the time.
double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double percentile(QList<double> v, int p) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[std::min<qsizetype>(v.size() - 1, v.size() * p / 100)];
}

// Resident KiB of the bare window of the start-up benchmark, after its first paint.
qint64 bareWindowKb() {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KIVORA_EXIT_AFTER_PAINT"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KIVORA_BARE_BIN), {});
    p.waitForFinished(60000);
    const QList<QByteArray> words = p.readAllStandardOutput().trimmed().split(' ');
    return words.size() == 2 ? words[1].toLongLong() : 0;
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        paints += e->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

qint64 quantityOnCurrentTable(const SellingCore& core) {
    qint64 n = 0;
    for (const auto& line : core.state.peek().lines)
        n += qint64(line.qty);
    return n;
}

// Keeps the compiler from dropping a read whose value is not used.
void benchmarkKeep(const void* p) {
    asm volatile("" : : "g"(p) : "memory");
}

// Every column of every row a statement returns, read as the screen's own load reads them.
qint64 readAll(sqlite3* db, const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        return -1;
    qint64 rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            benchmarkKeep(sqlite3_column_text(st, c));
    }
    sqlite3_finalize(st);
    return rows;
}

// The floor of a sign-in: the rows the selling screen shows read from its store file with a
// bare loop, and the shown screen painted once.
double signInFloorMs(const QString& file, QWidget& window) {
    QElapsedTimer t;
    t.start();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return -1;
    const qint64 rows =
        readAll(db, "SELECT product_id, name, category_name, image FROM products") +
        readAll(db, "SELECT variation_id, product_id, name, sell_price, deleted_at FROM "
                    "variations ORDER BY rowid") +
        readAll(db, "SELECT table_no, payload, updated_at FROM open_orders");
    sqlite3_close(db);
    window.repaint();
    return rows > 0 ? t.nsecsElapsed() / 1e6 : -1;
}

// Locks the till and signs in again: the time from the moment the sign-in answer arrives until
// the selling screen shows its catalogue and `openTables` open tables and has painted them.
double signInToSellingMs(TillWindow& till, int openTables) {
    till.click("lockButton");
    if (!QTest::qWaitFor([&] { return till.login() != nullptr; }, kWait))
        return -1;
    QElapsedTimer sinceAnswer;
    QNetworkAccessManager& network = till.services->client->network();
    const auto answered =
        QObject::connect(&network, &QNetworkAccessManager::finished, [&](QNetworkReply* r) {
            if (r->url().path().endsWith(QStringLiteral("/devices/activate")))
                sinceAnswer.start();
        });
    till.signIn();
    const auto shown = [&] {
        PosScreen* screen = till.screen();
        if (!sinceAnswer.isValid() || !screen || !screen->isVisible())
            return false;
        const SellingCore& core = screen->core();
        int open = 0;
        for (qint64 table = 1; table <= openTables; ++table)
            open += core.state.book.isOpen(table) ? 1 : 0;
        return core.catalogue.productCount() >= 20000 && open == openTables &&
               screen->tablesView()->productGrid()->model()->rowCount() > 0;
    };
    while (!shown())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    till.root->window()->repaint();
    const double ms = sinceAnswer.nsecsElapsed() / 1e6;
    QObject::disconnect(answered);
    return ms;
}

} // namespace

class BenchGui : public QObject {
    Q_OBJECT

public:
    // As the till's own start does, before the workers run.
    BenchGui() { keepHeapCompact(); }

private Q_SLOTS:
    void sellingScreenAtTwentyThousandProducts();
};

void BenchGui::sellingScreenAtTwentyThousandProducts() {
    SandboxProcess sandbox({"--seed", "large:20000"});
    QVERIFY2(sandbox.started(), qPrintable(sandbox.output()));
    TillWindow till(sandbox.address());
    till.signIn();
    QTRY_VERIFY_WITH_TIMEOUT(till.screen() != nullptr, 120000);
    SellingCore& core = till.screen()->core();
    QTRY_VERIFY_WITH_TIMEOUT(core.catalogue.productCount() >= 20000, 300000);
    // The head-office notices of the first sign-in, when they come, are closed.
    if (QTest::qWaitFor([&] { return till.root->window()->findChild<NoticeDialog*>(); }, 5000)) {
        auto* dialog = till.root->window()->findChild<NoticeDialog*>();
        for (int i = 0; i < 4; ++i)
            if (QPushButton* confirm = dialog->confirmButton(i))
                QTest::mouseClick(confirm, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(dialog->closeButton()->isEnabled(), kWait);
        QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!till.root->window()->findChild<NoticeDialog*>(), kWait);
    }
    PosScreen* screen = till.screen();
    ProductGrid* grid = screen->tablesView()->productGrid();
    QTRY_VERIFY_WITH_TIMEOUT(grid->model()->rowCount() > 0, kWait);
    QTest::qWait(500); // the pictures of the first screen of tiles
    till.root->repaint();

    // Memory after sign-in, against the bare window.
    const qint64 tillKb = bench::residentKb();
    const qint64 bareKb = bareWindowKb();
    QVERIFY(bareKb > 0);
    std::printf("resident after sign-in: till %.1f MB, bare window %.1f MB\n", tillKb / 1024.0,
                bareKb / 1024.0);
#if defined(__GLIBC__)
    // Whether what is resident is live data or freed memory the allocator still holds.
    if (const QByteArray to = qgetenv("KIVORA_BENCH_SMAPS"); !to.isEmpty()) {
        QFile in(QStringLiteral("/proc/self/smaps")), out(QString::fromLocal8Bit(to));
        if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly))
            out.write(in.readAll());
    }
    const struct mallinfo2 heap = mallinfo2();
    std::printf("heap: %.1f MB in use, %.1f MB free in the arenas, %.1f MB mapped blocks\n",
                double(heap.uordblks) / 1048576, double(heap.fordblks) / 1048576,
                double(heap.hblkhd) / 1048576);
    if (qEnvironmentVariableIsSet("KIVORA_BENCH_EXIT_AT_RSS"))
        std::exit(0);
#endif

    // 54 open tables, each with a line.
    const QList<Prod> someProducts = core.catalogue.grid(QString(), 0).mid(0, 54);
    QVERIFY(someProducts.size() >= 12);
    for (qint64 table = 1; table <= 54; ++table) {
        await(core.tables.openTable(table, 2));
        await(core.lines.add(someProducts[int(table - 1) % someProducts.size()]));
    }
    int open = 0;
    for (qint64 table = 1; table <= 54; ++table)
        open += core.state.peek(table).lines.isEmpty() ? 0 : 1;
    await(core.tables.openTable(7, 2));
    QTRY_COMPARE_WITH_TIMEOUT(core.state.current(), 7, kWait);
    QTest::qWait(200);

    // A tap on a tile until the order panel has repainted, against repainting it unchanged.
    OrderPanel* panel = screen->orderPanel();
    QList<double> taps, still;
    PaintCounter panelPaints;
    panel->installEventFilter(&panelPaints);
    for (int i = 0; i < 40; ++i) {
        double t0 = processCpuMs();
        panel->repaint();
        still.append(processCpuMs() - t0);

        const qint64 before = quantityOnCurrentTable(core);
        t0 = processCpuMs();
        CALLGRIND_TOGGLE_COLLECT;
        clickProduct(till, i % 12);
        while (quantityOnCurrentTable(core) == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents(); // the queued redraw of the screen
        // Then what that redraw marked dirty is painted, once, as the screen would be.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        CALLGRIND_TOGGLE_COLLECT;
        taps.append(processCpuMs() - t0);
        QVERIFY2(std::exchange(panelPaints.paints, 0) >= 2, "the tap did not repaint the panel");
        QTest::qWait(20); // what the tap left for later (saving the table) settles
    }
    CALLGRIND_DUMP_STATS_AT("taps");
    const double tapMs = percentile(taps, 50), stillMs = percentile(still, 50);
    std::printf("tap on a tile with %d open tables: CPU median %.2f ms, unchanged panel repaint "
                "%.2f ms\n",
                open, tapMs, stillMs);

    // Search as you type: keystroke until the grid has its new rows and has repainted.
    QLineEdit* search = till.find<QLineEdit>("searchBox");
    QVERIFY(search);
    QList<double> keys, keysWall;
    const auto keystroke = [&](auto press) {
        QElapsedTimer t;
        t.start();
        const double cpu0 = threadCpuMs();
        CALLGRIND_TOGGLE_COLLECT;
        press();
        // The screen redraws on a zero timer after the keystroke (a space the search key
        // trims away changes nothing, so no reset is waited for).
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        grid->viewport()->repaint();
        CALLGRIND_TOGGLE_COLLECT;
        keys.append(threadCpuMs() - cpu0);
        keysWall.append(t.nsecsElapsed() / 1e6);
    };
    for (const QString& word : {QStringLiteral("món số 1999"), QStringLiteral("phở bò"),
                                QStringLiteral("số 42"), QStringLiteral("xyz")}) {
        const int before = grid->model()->rowCount();
        for (const QChar c : word)
            keystroke([&] {
                // Typed as text: QTest's key tables know only ASCII, the names are Vietnamese.
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
                QCoreApplication::sendEvent(search, &press);
            });
        QVERIFY2(grid->model()->rowCount() != before, qPrintable(word));
        while (!search->text().isEmpty())
            keystroke([&] { QTest::keyClick(search, Qt::Key_Backspace); });
    }
    std::printf("search over %lld products: %lld keystrokes, UI thread CPU p50 %.2f ms, p99 %.2f "
                "ms; wall clock p50 %.2f ms, p99 %.2f ms\n",
                qint64(core.catalogue.productCount()), qint64(keys.size()), percentile(keys, 50),
                percentile(keys, 99), percentile(keysWall, 50), percentile(keysWall, 99));

    // Lock and sign in again: the answer until the selling screen is painted, against reading
    // the same rows bare and painting once.
    QList<double> signIns, floors;
    for (int i = 0; i < 7; ++i) {
        const double ms = signInToSellingMs(till, 54);
        QVERIFY(ms >= 0);
        signIns.append(ms);
        QTest::qWait(300); // what the new screen starts after its first paint settles
        floors.append(signInFloorMs(till.services->db->path(), *till.root->window()));
        QVERIFY(floors.last() >= 0);
    }
    const double signInMs = percentile(signIns, 50), floorMs = percentile(floors, 50);
    std::printf("sign-in answer to the selling screen painted: median %.1f ms (of %lld; max "
                "%.1f), floor %.1f ms\n",
                signInMs, qint64(signIns.size()), percentile(signIns, 100), floorMs);

    std::printf("RESULT rss_mb_over_baseline %.1f\n", (tillKb - bareKb) / 1024.0);
    std::printf("RESULT tap_ms_over_baseline %.3f\n", tapMs - stillMs);
    std::printf("RESULT search_p99_ms %.2f\n", percentile(keys, 99));
    std::printf("RESULT signin_to_selling_ms_over_floor %.1f\n", signInMs - floorMs);
    std::fflush(stdout);
}

KIVORA_WIDGET_TEST_MAIN(BenchGui)
#include "bench_gui.moc"
