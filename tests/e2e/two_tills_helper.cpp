// One till of the two-till test, as its own process: a whole till core against the server, a
// scripted day of selling, then what it holds, printed for the test to compare with the server.
//
//   kivora_two_tills_helper <server> <device uid> <invoices> <first table> <left open: a-b|->
//
// It sells <invoices> invoices on six tables from <first table>, accepting web orders as they
// come (and paying them), drives the upload queue and the failed mirrors as the 20-second timer
// would, and at the end opens the tables <a>..<b> and leaves them open. Then it follows the
// test's commands, one a line on stdin ("sell" first, once both tills are ready):
//   drain     accept what web orders are left, then retry until nothing is unsent ("drained")
//   takeover  start the selling screen again on no stored tables (it takes over the server's),
//             pay the first half of them, drain, and start once more ("kept N")
//   report    print what it holds and end
// Every line it prints starts with a word the test reads: ready, sold, web, unsure (a web order
// it may have accepted and left), restored, kept, drained, invoice, close (an emptied draft),
// log, open, unsent, done, error.
#include "till.h"

#include "selling/table_map.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTextStream>
#include <QTimer>
#include <cstdio>

using namespace kivora;
using namespace kivora::test;

namespace {
constexpr int kWaitMs = 60000;

void say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

void pause(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Day {
    Till& till;
    QSet<qint64> acceptedWeb;
    int sold = 0;

    SellingCore& core() { return *till.core; }

    void payCurrent() {
        const qint64 t = core().state.current();
        till.port.payments.push_back(PaymentAnswer{"cash", "USD", 1000, 0, false});
        awaitFor(core().payment.pay(), kWaitMs);
        if (core().state.book.isOpen(t))
            throw std::runtime_error("table " + std::to_string(t) + " still open after paying");
        ++sold;
        say(QStringLiteral("sold %1").arg(sold));
    }

    void sellOn(qint64 table, const Prod& dish) {
        core().state.select(table);
        till.port.openTables.push_back(OpenTableAnswer{OpenTableTab::arrange, "2", "Walk-in", {}});
        awaitFor(core().lines.add(dish), kWaitMs);
        awaitFor(core().lines.add(dish), kWaitMs);
        awaitFor(core().tableSync.saveChangedTables(),
                 kWaitMs); // mirrored while open, as the timer does
        payCurrent();
    }

    // Polls the web orders and accepts the first one; pays it when it landed here. Another till
    // may have taken it, or the network may fail: then nothing changes here.
    bool acceptOne() {
        awaitFor(core().webOrders.pollWebOrders(), kWaitMs);
        const QJsonArray pending = core().webOrders.pending();
        if (pending.isEmpty())
            return false;
        const QJsonObject order = pending.first().toObject();
        const qint64 id = order.value("id").toInteger();
        const qint64 table = order.value("table_number").toInteger();
        awaitFor(core().webOrders.acceptWebOrder(order), kWaitMs);
        if (core().state.current() == table && !core().state.peek(table).lines.isEmpty()) {
            if (acceptedWeb.contains(id))
                say(QStringLiteral("error web order %1 accepted twice here").arg(id));
            acceptedWeb.insert(id);
            say(QStringLiteral("web %1").arg(id));
            awaitFor(core().tableSync.saveChangedTables(), kWaitMs);
            payCurrent();
        }
        return true;
    }

    bool drained() {
        awaitFor(core().tableSync.refreshUnsentCount(), kWaitMs);
        return core().tableSync.unsent() == 0 && core().tableSync.inFlight().isEmpty() &&
               awaitFor(till.sync->pendingCount(), kWaitMs) == 0;
    }

    void drain() {
        for (int round = 0; round < 300; ++round) {
            awaitFor(core().tableSync.retryRun(), kWaitMs);
            if (drained())
                return;
            pause(200);
        }
        throw std::runtime_error("the queue did not drain");
    }

    void startScreen() {
        till.core.reset();
        till.open();
        for (int i = 0; i < 600 && core().catalogue.empty(); ++i)
            pause(50);
    }
};

void report(Till& till) {
    const auto rows = awaitFor(till.db->run([](Connection& c) {
        QStringList out;
        Query q = c.prepare("SELECT sync_type, uuid, payload, status FROM sync_queue ORDER BY id");
        while (q->step()) {
            const QJsonObject p = QJsonDocument::fromJson(q->text(2).toUtf8()).object();
            if (p.value("status").toString() == QLatin1String("draft"))
                out << QStringLiteral("close %1 %2").arg(q->text(1), q->text(3));
            else if (q->text(0) == QLatin1String("invoice"))
                out << QStringLiteral("invoice %1 %2 %3")
                           .arg(q->text(1), p.value("invoice_code").toString(), q->text(3));
            else
                out << QStringLiteral("log %1 %2 %3")
                           .arg(q->text(1), p.value("action").toString(), q->text(3));
        }
        return out;
    }),
                               kWaitMs);
    for (const QString& r : rows)
        say(r);
    const SellingState& s = till.core->state;
    for (qint64 t = 1; t <= TableMap::kMaxTables; ++t)
        if (s.book.isOpen(t))
            say(QStringLiteral("open %1 %2").arg(t).arg(s.peek(t).uuid.value_or("-")));
    say(QStringLiteral("unsent %1").arg(till.core->tableSync.unsent()));
}

int run(const QStringList& a) {
    Till till(a[0]);
    till.port.onUnscripted = [](const QString& q) {
        // An accept whose answer was lost, then "already handled": this till cannot tell whether
        // it was its own, so it leaves the order (the test checks no order went unaccounted).
        static const QRegularExpression doubt(QStringLiteral("^dialog: QR order (\\d+) may"));
        const QRegularExpressionMatch m = doubt.match(q);
        say(m.hasMatch() ? "unsure " + m.captured(1) : "error unscripted " + q);
    };
    till.signIn(a[1]);
    Day day{till, {}, 0};
    day.startScreen();
    if (till.core->catalogue.empty())
        throw std::runtime_error("no catalogue");
    const int invoices = a[2].toInt();
    const qint64 first = a[3].toLongLong();
    const Prod dish = till.core->catalogue.listed("").first();
    say("ready");
    // Both tills start before either sells: a till that starts with no tables of its own takes
    // over the store's open tables, which would otherwise be the other till's tables of the
    // moment.
    QTextStream in(stdin);
    if (in.readLine() != QLatin1String("sell"))
        return 1;

    for (int i = 0; day.sold < invoices; ++i) {
        if (i % 4 == 0 && day.acceptOne())
            continue;
        day.sellOn(first + i % 6, dish);
        if (i % 4 == 0)
            awaitFor(till.core->tableSync.retryRun(), kWaitMs);
    }
    if (a[4] != QLatin1String("-")) {
        const QStringList range = a[4].split('-');
        for (qint64 t = range[0].toLongLong(); t <= range[1].toLongLong(); ++t) {
            till.core->state.select(t);
            till.port.openTables.push_back(
                OpenTableAnswer{OpenTableTab::arrange, "3", "Walk-in", {}});
            awaitFor(till.core->lines.add(dish), kWaitMs);
            awaitFor(till.core->tableSync.saveChangedTables(), kWaitMs);
        }
    }
    say("selling-done");

    for (QString cmd = in.readLine(); !cmd.isNull(); cmd = in.readLine()) {
        if (cmd == QLatin1String("drain")) {
            while (day.acceptOne()) {
            }
            day.drain();
            say("drained");
        } else if (cmd == QLatin1String("takeover")) {
            day.startScreen();
            QList<qint64> taken;
            for (qint64 t = 1; t <= TableMap::kMaxTables; ++t)
                if (till.core->state.book.isOpen(t))
                    taken << t;
            QStringList names;
            for (qint64 t : taken)
                names << QString::number(t);
            say(QStringLiteral("restored %1 %2").arg(taken.size()).arg(names.join(',')));
            for (int k = 0; k < taken.size() / 2; ++k) {
                till.core->state.select(taken[k]);
                day.payCurrent();
            }
            day.drain();
            // Started again with open tables of its own, it keeps them and takes none.
            day.startScreen();
            int kept = 0;
            for (qint64 t = 1; t <= TableMap::kMaxTables; ++t)
                kept += till.core->state.book.isOpen(t) ? 1 : 0;
            say(QStringLiteral("kept %1").arg(kept));
            day.drain();
            say("drained");
        } else if (cmd == QLatin1String("report")) {
            report(till);
            say("done");
            return 0;
        }
    }
    return 1;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 5)
        return 2;
    try {
        return run(args);
    } catch (const std::exception& e) {
        say(QStringLiteral("error %1").arg(QString::fromUtf8(e.what())));
        return 3;
    }
}
