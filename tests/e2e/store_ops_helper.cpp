// A till process that runs one storing operation, for the kill-at-write test: under the fault
// injector it dies at one of the operation's writes; run again without it, it reports what it
// found stored and does the operation again.
//
//   kivora_store_ops_helper import <folder> <server> <token> <business> <franchise> <location>
//       Downloads the catalogue into the store database and prints "imported P V C" (rows
//       received) once the download is stored.
//   kivora_store_ops_helper table <folder>
//       Table 3 is stored with two lines (stored first when the folder is new); one more line is
//       added and saved as the till saves a changed table. Prints "found N" (the lines of the
//       stored order it started from) and, once saved, "saved".
#include "kill_points.h"
#include "scripted_prompts.h"

#include "api/api_client.h"
#include "api/pos_api.h"
#include "db/app_db.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "platform/paths.h"
#include "platform/preferences.h"
#include "platform/secret_store.h"
#include "selling/open_table_sync.h"
#include "selling/order_model.h"
#include "selling/selling_state.h"
#include "shell/config.h"
#include "shell/session.h"
#include "sync/product_pictures.h"
#include "sync/sync_service.h"

#include <QCoreApplication>
#include <cstdio>

using namespace kivora;

namespace {
void say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

QCoro::Task<int> importCatalogue(QStringList a) {
    const QString folder = a.value(0), server = a.value(1);
    FixedPaths paths(folder + "/data", folder + "/docs", folder + "/tmp");
    SystemClock clock;
    SettingsPreferences prefs(folder + "/prefs.ini");
    MemorySecretStore secrets;
    Session session(prefs, secrets, clock);
    co_await session.save(a.value(3).toLongLong(), a.value(4).toLongLong(), a.value(5).toLongLong(),
                          1, QStringLiteral("Q001"), a.value(2), 5);
    Config config(prefs, server);
    ApiClient client(
        server, [&session] { return session.deviceToken(); }, [] {});
    PosApi api(client);
    AppDb db(paths, clock, session.businessId(), session.franchiseId());
    ProductPictures images(client, config, paths);
    SyncService sync(api, db, session, images);
    // Opening the file and creating the tables is not part of the download.
    co_await db.getSetting(QStringLiteral("none"));
    test::armKillPoints();
    const PullResult r = co_await sync.pull();
    co_await db.close();
    say(QStringLiteral("imported %1 %2 %3").arg(r.products).arg(r.variations).arg(r.customers));
    co_return 0;
}

constexpr qint64 kTable = 3;

CartLine line(int n) {
    return CartLine{.productId = QString::number(1000 + n),
                    .variationId = QString::number(5000 + n),
                    .name = QStringLiteral("Dish %1").arg(n),
                    .price = 2.5 + n,
                    .qty = n};
}

QCoro::Task<int> saveTable(QStringList a) {
    const QString folder = a.value(0);
    FixedPaths paths(folder + "/data", folder + "/docs", folder + "/tmp");
    SystemClock clock;
    SettingsPreferences prefs(folder + "/prefs.ini");
    MemorySecretStore secrets;
    Session session(prefs, secrets, clock);
    co_await session.save(7, 3, 40, 2, QStringLiteral("Q001"), QStringLiteral("t"), 5);
    AppDb db(paths, clock, 7, 3);
    test::ScriptedPrompts port;
    SellingState s(db, session, clock, port);
    OpenTableSync tables(s, session);

    QList<OpenOrder> rows = co_await db.openOrders();
    if (rows.isEmpty()) {
        TableOrder o;
        o.openedAt = clock.now();
        o.code = s.newCode() + QStringLiteral("-%1").arg(kTable);
        o.lines = {line(1), line(2)};
        co_await db.saveOpenOrder(kTable, QString::fromUtf8(toDocument(o)));
        rows = co_await db.openOrders();
    }
    if (rows.size() != 1 || rows.first().tableNo != kTable) {
        say(QStringLiteral("tables stored: %1").arg(rows.size()));
        co_return 6;
    }
    const std::optional<TableOrder> stored =
        fromDocument(rows.first().payload, rows.first().updatedAt);
    if (!stored) {
        say(QStringLiteral("unreadable: ") + rows.first().payload);
        co_return 7;
    }
    say(QStringLiteral("found %1").arg(stored->lines.size()));
    s.book.order(kTable) = *stored;
    if (stored->lines.size() < 3) {
        test::armKillPoints();
        s.book.order(kTable).lines.append(line(3));
        s.changed(kTable);
        co_await tables.saveChangedTables();
    }
    co_await db.close();
    say(QStringLiteral("saved"));
    co_return 0;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const QString mode = args.isEmpty() ? QString() : args.takeFirst();
    if ((mode != QLatin1String("import") || args.size() != 6) &&
        (mode != QLatin1String("table") || args.size() != 1))
        return 2;
    int code = 3;
    auto task = [&]() -> QCoro::Task<> {
        try {
            code = co_await (mode == QLatin1String("import") ? importCatalogue(args)
                                                             : saveTable(args));
        } catch (...) {
            std::fprintf(stderr, "store_ops_helper: %s\n", qPrintable(currentError()));
            code = 5; // the operation threw
        }
        QCoreApplication::exit(0);
    };
    auto t = task();
    QCoreApplication::exec();
    return code;
}
