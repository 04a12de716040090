// A whole day's service through the real selling screen, against a kivora-sandbox and two
// virtual printers: each sale opens a table, rings up three dishes, sends them to the kitchen and
// is paid, its bill printed. The till's own timers run (open tables mirrored, invoices
// uploaded), as in a restaurant. Run by hand or by scripts/bench, never as a test. Ends with:
//   RESULT soak_rss_growth_mb <resident MB after the last sale - resident MB after sale 500>
//   RESULT soak_tap_p99_ms <UI thread CPU of a tap until its outcome is on screen, p99, ms>
// KIVORA_SOAK_SALES=<n> sells n instead of 5,000 (the growth is then taken from sale n/10).
// A tap is timed in CPU time of the UI thread, from the click until what it does is shown and
// painted (a dialog open, a line added, a ticket printed, the table paid), so the shared
// machine's waits and the printers' and database worker's own threads are not counted; the
// wall-clock figure is printed beside it.
// Profile the taps only: valgrind --tool=callgrind --collect-atstart=no (the bench switches
// collection on around each one).

#include "platform/freed_memory.h"
#include "pos_screen_driver.h"
#include "printer_process.h"
#include "rss.h"
#include "shots.h"

#include "db/sqlite.h"
#include "printing/printer_config.h"

#include <valgrind/callgrind.h>

#include <QDir>
#include <QScopeGuard>
#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace kivora;
using namespace kivora::test;

namespace {

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double percentile(QList<double> v, int p) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[std::min<qsizetype>(v.size() - 1, v.size() * p / 100)];
}

// The taps of one kind (a table tile, a dish, the kitchen button…), in UI thread CPU and wall
// clock.
struct Taps {
    QList<double> cpu, wall;
};

// Clicks `w` at `at` and runs the till until `done` holds and what it changed has painted.
template <typename Done> bool tap(Taps& into, QWidget* w, QPoint at, Done done) {
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = threadCpuMs();
    CALLGRIND_TOGGLE_COLLECT;
    QTest::mouseClick(w, Qt::LeftButton, {}, at);
    // Asking whether the tap is done searches the window's widgets by name: the bench's own
    // work, taken out of the tap's figure.
    double askingMs = 0;
    const auto isDone = [&] {
        const double before = threadCpuMs();
        const bool yes = done();
        askingMs += threadCpuMs() - before;
        return yes;
    };
    while (!isDone()) {
        if (wall.elapsed() > kWait)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    // What the tap set going and the till finishes on its own before the next tap (the redraw
    // of the screen, the continuation of a step that ended meanwhile, the widgets closed with
    // deleteLater(), which a bare processEvents() leaves) belongs to this tap, not the next.
    for (int round = 0; round < 20; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        bool any = false;
        for (int i = 0; i < 1000; ++i) {
            if (!QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents))
                break;
            any = true;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        if (!any)
            break;
    }
    CALLGRIND_TOGGLE_COLLECT;
    into.cpu.append(threadCpuMs() - cpu0 - askingMs);
    into.wall.append(wall.nsecsElapsed() / 1e6);
    return true;
}

// The named widget once it is shown and can be pressed.
QWidget* pressable(const TillWindow& till, const QString& name) {
    QWidget* found = nullptr;
    const bool ready = QTest::qWaitFor(
        [&] {
            found = till.find<QWidget>(name);
            return found && found->isVisible() && found->isEnabled();
        },
        kWait);
    return ready ? found : nullptr;
}

bool shown(const TillWindow& till, const QString& name) {
    const QWidget* w = till.find<QWidget>(name);
    return w && w->isVisible();
}

int jobsIn(const QString& dir) {
    return int(QDir(dir).entryList({QStringLiteral("job-*.bin")}, QDir::Files).size());
}

} // namespace

class BenchSoak : public QObject {
    Q_OBJECT

public:
    BenchSoak() { keepHeapCompact(); }

private Q_SLOTS:
    void longService();
};

void BenchSoak::longService() {
    const int sales = qEnvironmentVariableIsSet("KIVORA_SOAK_SALES")
                          ? qEnvironmentVariableIntValue("KIVORA_SOAK_SALES")
                          : 5000;
    const int warm = std::max(1, sales / 10);
    SandboxProcess sandbox;
    QVERIFY2(sandbox.started(), qPrintable(sandbox.output()));
    PrinterProcess billPrinter, kitchenPrinter;
    QVERIFY(billPrinter.started() && kitchenPrinter.started());
    // The store's printers as head office set them up: the virtual ones of this run. The till
    // pulls them again during the day, so they are changed on the server, not on the till.
    Connection::open(sandbox.dataDir() + QStringLiteral("/sandbox.sqlite"))
        ->exec(QStringLiteral("UPDATE printers SET port = CASE is_bill WHEN 1 THEN %1 ELSE %2 END")
                   .arg(billPrinter.port())
                   .arg(kitchenPrinter.port()));
    TillWindow till(sandbox.address());
    till.root->setTimers(true); // a day's service: mirroring and uploads run as they do
    openTill(till);
    if (QTest::currentTestFailed())
        return;
    SellingCore* core = &till.screen()->core();
    PrinterConfig printers(*till.services->db);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QList<KitchenPrinter> kitchen = await(printers.loadKitchen());
            return !kitchen.isEmpty() && kitchen.first().port == kitchenPrinter.port();
        }(),
        kWait);
    storeSettings(till, {{QStringLiteral("print_sell_invoice"), QStringLiteral("1")}});

    Taps tiles, confirms, dishes, kitchenTaps, payTaps, paid;
    qint64 rssAtWarm = 0;
    QElapsedTimer day;
    day.start();
    int sale = 0;
    // What the screen showed when a step did not come: for the one who reads the failure.
    const auto cleanup = qScopeGuard([&] {
        if (!QTest::currentTestFailed())
            return;
        const QString shot = QDir::temp().filePath(QStringLiteral("kivora_soak_failed.png"));
        till.root->window()->grab().save(shot);
        const TableOrder& o = core->state.peek();
        std::printf("failed at sale %d, table %lld: %lld lines, serving %d, kitchen state %d, "
                    "notice \"%s\"; the screen: %s\n",
                    sale, qint64(core->state.current()), qint64(o.lines.size()), int(o.serving),
                    int(core->print.kitchenState()), qPrintable(till.snack()), qPrintable(shot));
    });
    for (sale = 1; sale <= sales; ++sale) {
        const qint64 table = 1 + (sale - 1) % 10;
        TableGrid* grid = till.screen()->tablesView()->tableGrid();
        QTRY_VERIFY_WITH_TIMEOUT(grid->isVisible() && !grid->tileRect(table).isEmpty(), kWait);
        QVERIFY(tap(tiles, grid, grid->tileRect(table).center(),
                    [&] { return shown(till, QStringLiteral("openTableDialog")); }));
        QWidget* confirm = pressable(till, QStringLiteral("openTableConfirm"));
        QVERIFY(confirm);
        QVERIFY(tap(confirms, confirm, confirm->rect().center(), [&] {
            return core->state.current() == table &&
                   !shown(till, QStringLiteral("openTableDialog"));
        }));

        ProductGrid* products = till.screen()->tablesView()->productGrid();
        for (int row = 0; row < 3; ++row) {
            const QModelIndex index = products->model()->index(row, 0);
            QTRY_VERIFY_WITH_TIMEOUT(products->visualRect(index).isValid(), kWait);
            const qsizetype before = core->state.peek(table).lines.size();
            QVERIFY(tap(dishes, products->viewport(), products->visualRect(index).center(),
                        [&] { return core->state.peek(table).lines.size() > before; }));
        }

        QWidget* toKitchen = pressable(till, QStringLiteral("kitchenButton"));
        QVERIFY(toKitchen);
        // Sent: the lines are marked (the button's state still says how the last ticket went).
        QVERIFY(tap(kitchenTaps, toKitchen, toKitchen->rect().center(), [&] {
            return core->state.peek(table).serving &&
                   core->print.kitchenState() != PrintBtnState::printing;
        }));
        QVERIFY2(core->print.kitchenState() == PrintBtnState::ok, qPrintable(till.snack()));

        QWidget* pay = pressable(till, QStringLiteral("payButton"));
        QVERIFY(pay);
        QVERIFY(tap(payTaps, pay, pay->rect().center(),
                    [&] { return shown(till, QStringLiteral("paymentDialog")); }));
        QWidget* payConfirm = pressable(till, QStringLiteral("payConfirm"));
        QVERIFY(payConfirm);
        // Paid: the invoice stored and the screen free again (the table leaves the book as the
        // invoice is being stored, before the wait ends).
        QVERIFY(tap(paid, payConfirm, payConfirm->rect().center(), [&] {
            return !core->state.book.isOpen(table) &&
                   !shown(till, QStringLiteral("paymentDialog")) &&
                   !shown(till, QStringLiteral("dialogBarrier"));
        }));

        if (sale == warm)
            rssAtWarm = bench::residentKb();
        if (sale % 500 == 0 || sale == sales) {
            const Taps* kinds[] = {&tiles, &confirms, &dishes, &kitchenTaps, &payTaps, &paid};
            QList<double> all;
            for (const Taps* kind : kinds)
                all += kind->cpu;
            std::printf("sale %5d after %6.1f s: resident %.1f MB, tap CPU p99 %.2f ms so far\n",
                        sale, day.elapsed() / 1e3, bench::residentKb() / 1024.0,
                        percentile(all, 99));
            std::fflush(stdout);
        }
    }
    const qint64 rssAtEnd = bench::residentKb();
    if (qEnvironmentVariableIsSet("KIVORA_SOAK_OBJECTS")) {
        QMap<QString, int> byClass;
        for (QObject* o : till.root->window()->findChildren<QObject*>())
            ++byClass[QString::fromLatin1(o->metaObject()->className())];
        for (auto it = byClass.cbegin(); it != byClass.cend(); ++it)
            if (it.value() >= 20)
                std::printf("  %5d %s\n", it.value(), qPrintable(it.key()));
        std::printf("top-level widgets: %lld\n", qint64(QApplication::topLevelWidgets().size()));
    }

    // Every ticket and bill reached its printer.
    QTRY_COMPARE_WITH_TIMEOUT(jobsIn(kitchenPrinter.outDir()), sales, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(jobsIn(billPrinter.outDir()), sales, kWait);

    QList<double> all;
    const std::pair<const char*, const Taps*> kinds[] = {
        {"table tile", &tiles}, {"open the table", &confirms},
        {"dish", &dishes},      {"kitchen", &kitchenTaps},
        {"pay", &payTaps},      {"paid", &paid}};
    for (const auto& [name, kind] : kinds) {
        all += kind->cpu;
        std::printf("%-15s %6lld taps: UI thread CPU p50 %.2f ms, p99 %.2f ms, max %.2f ms; "
                    "wall p50 %.2f ms, p99 %.2f ms\n",
                    name, qint64(kind->cpu.size()), percentile(kind->cpu, 50),
                    percentile(kind->cpu, 99), percentile(kind->cpu, 100),
                    percentile(kind->wall, 50), percentile(kind->wall, 99));
    }
    std::printf("%d sales in %.1f s; resident %.1f MB after sale %d, %.1f MB after the last\n",
                sales, day.elapsed() / 1e3, rssAtWarm / 1024.0, warm, rssAtEnd / 1024.0);
    std::printf("RESULT soak_rss_growth_mb %.1f\n", (rssAtEnd - rssAtWarm) / 1024.0);
    std::printf("RESULT soak_tap_p99_ms %.2f\n", percentile(all, 99));
    std::fflush(stdout);
}

int main(int argc, char** argv) {
    // A day's service takes longer than the test library lets one function run by default.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "7200000");
    isolateEnvironment();
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    BenchSoak bench;
    return QTest::qExec(&bench, argc, argv);
}
#include "bench_soak.moc"
