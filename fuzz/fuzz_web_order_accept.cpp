// Web orders from the poll to a table: the pending list the server gives, then every order in it
// accepted as the staff would, with the table conflict answered, the server's accept call
// succeeding or failing as the input says. An accepted order puts exactly its lines on one table
// of the store, each one a sale can hold, and leaves the pending list; a refused or failed one
// changes no table and stays pending.
#include "fuzz_support.h"

#include "db/app_db.h"
#include "db/sqlite.h"
#include "platform/preferences.h"
#include "platform/secret_store.h"
#include "scripted_prompts.h"
#include "selling/open_table_sync.h"
#include "selling/selling_state.h"
#include "selling/table_map.h"
#include "selling/web_orders.h"
#include "shell/session.h"
#include "json/json_numbers.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cmath>

using namespace kivora;

namespace {

struct Till {
    test::TempPaths paths;
    test::FakeClock clock;
    QTemporaryDir dir;
    SettingsPreferences prefs{dir.filePath(QStringLiteral("p.ini"))};
    MemorySecretStore secrets;
    Session session{prefs, secrets, clock};
    AppDb db{paths, clock, 7, 3};
    test::ScriptedPrompts port;
    SellingState s{db, session, clock, port};
    OpenTableSync sync{s, session};
    WebOrders web{s, sync};

    Till() {
        test::await(session.save(7, 3, 40, 2, QStringLiteral("Q001"), QStringLiteral("tok"), 5));
        port.onUnscripted = [](const QString&) {}; // an unanswered question is a dismissal
        s.api = &fuzz::ApiBench::get().api();
    }
};

QHash<qint64, QList<CartLine>> tableLines(const TableBook& book) {
    QHash<qint64, QList<CartLine>> out;
    for (auto it = book.orders.cbegin(); it != book.orders.cend(); ++it)
        if (!it.value().lines.isEmpty())
            out.insert(it.key(), it.value().lines);
    return out;
}

qint64 firstFreeTable(const QSet<qint64>& busy) {
    for (qint64 t = 1; t <= TableMap::kMaxTables; ++t)
        if (!busy.contains(t))
            return t;
    return 1;
}

void acceptOne(Till& till, const QJsonObject& order, uint8_t choice) {
    test::ScriptedPrompts& port = till.port;
    port.clearLog();
    port.dropLeftovers();
    // What the staff answer when the table already has an order: add to it, another table, or
    // nothing.
    switch (choice % 3) {
    case 0:
        port.conflicts.push_back(QStringLiteral("merge"));
        break;
    case 1:
        port.conflicts.push_back(QStringLiteral("other"));
        port.tables.push_back(firstFreeTable(till.s.book.busyTables()));
        break;
    default:
        port.conflicts.push_back(std::nullopt);
        break;
    }
    const bool serverTakes = (choice & 4) == 0;
    fuzz::ApiBench::get().answerBy([serverTakes](const test::SeenRequest&) {
        return serverTakes ? test::Reply::json(200, R"({"success":true,"data":{}})")
                           : test::Reply::json(500, R"({"success":false,"message":"busy"})");
    });

    const auto before = tableLines(till.s.book);
    const QJsonArray pendingBefore = till.web.pending();
    test::await(till.web.acceptWebOrder(order));
    const auto after = tableLines(till.s.book);

    QList<qint64> grown;
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (before.value(it.key()) != it.value())
            grown << it.key();
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        FUZZ_CHECK(after.contains(it.key())); // no table loses its order
    if (grown.isEmpty()) {
        // Refused, failed on the server or left by the staff: still waiting, nothing added.
        // (An order with no lines adds none either way.)
        if (!order.value(QLatin1String("items")).toArray().isEmpty())
            FUZZ_CHECK(till.web.pending() == pendingBefore);
        return;
    }
    FUZZ_CHECK(grown.size() == 1);
    const qint64 table = grown.first();
    FUZZ_CHECK(table >= 1 && table <= TableMap::kMaxTables);
    const QList<CartLine> old = before.value(table);
    const QList<CartLine> now = after.value(table);
    const QJsonArray items = order.value(QLatin1String("items")).toArray();
    FUZZ_CHECK(now.size() == old.size() + items.size());
    FUZZ_CHECK(now.mid(0, old.size()) == old);
    for (qsizetype i = old.size(); i < now.size(); ++i) {
        const CartLine& l = now[i];
        FUZZ_CHECK(l.qty >= 1 && l.qty <= kMaxQuantity);
        FUZZ_CHECK(std::isfinite(l.price) && l.price >= 0 && l.price <= kMaxMoney);
    }
    FUZZ_CHECK(till.web.pending().size() < pendingBefore.size()); // no longer waiting
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    fuzz::ApiBench& bench = fuzz::ApiBench::get();
    static Till till;
    till.s.book = TableBook{};
    test::await(till.db.run([](Connection& c) {
        c.exec("DELETE FROM sync_queue");
        return 0;
    }));

    bench.answer(200, fuzz::bytes(data + 1, size - 1));
    test::await(till.web.pollWebOrders());
    const QJsonArray pending = till.web.pending();
    uint8_t choice = data[0];
    for (const QJsonValue& order : pending) {
        acceptOne(till, order.toObject(), choice);
        choice = uint8_t(choice * 5 + 1); // a different answer for the next order
    }
    return 0;
}
