// A till process that pays one open table and, when told to, dies at a step of the payment
// (as a power cut or a killed process would): used by the payment crash test.
//
//   kivora_pay_helper <data folder> <numbered|journal|queued|rolledBack|none> [insert|commit]
//
// With KIVORA_PAY_SPLIT set, a new table 1 has three dishes and is paid as two bills.
//
// On start it does what the till does when a store opens: brings back from the journal a
// payment that a crash cut off. Then it pays table 1 when that table is still open, or opens
// the next table and pays that. With a fault ("insert": the queue insert fails, "commit": the
// commit fails) the first attempt fails, and the table is paid again once the fault is gone.
// Under the kill-at-write injector the last payment is the operation whose writes count; a
// payment stored prints "paid <invoice number>" before the process goes on.
#include "db_faults.h"
#include "kill_points.h"
#include "scripted_prompts.h"
#include "test_env.h"

#include "db/app_db.h"
#include "db/invoice_journal.h"
#include "platform/paths.h"
#include "platform/preferences.h"
#include "platform/secret_store.h"
#include "selling/payment.h"
#include "selling/print_actions.h"
#include "selling/selling_state.h"
#include "selling/shift.h"
#include "shell/session.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace kivora;

namespace {
QCoro::Task<int> run(const QString& folder, const QString& crashAt, const QString& fault) {
    FixedPaths paths(folder + "/data", folder + "/docs", folder + "/tmp");
    SystemClock clock;
    SettingsPreferences prefs(folder + "/prefs.ini");
    MemorySecretStore secrets;
    Session session(prefs, secrets, clock);
    co_await session.save(7, 3, 40, 2, QStringLiteral("Q001"), QStringLiteral("t"), 5);
    AppDb db(paths, clock, 7, 3);
    InvoiceJournal journal(paths);
    const QByteArray step = crashAt.toUtf8();
    // Table 1 is paid as a split bill.
    const bool split = qEnvironmentVariableIsSet("KIVORA_PAY_SPLIT");
    db.paymentStepHook = [step](const char* at) {
        if (step == at)
            std::_Exit(9); // no clean-up of any kind, like a killed process
    };
    co_await db.restoreFromJournal(journal, 40);

    test::ScriptedPrompts port;
    SellingState s(db, session, clock, port);
    s.journal = &journal;
    Shift shift(s);
    PrintActions print(s);
    Payment payment(s, shift, print);
    qint64 table = 1;
    const QList<OpenOrder> rows = co_await db.openOrders();
    const auto one =
        std::find_if(rows.cbegin(), rows.cend(), [](const OpenOrder& r) { return r.tableNo == 1; });
    if (one != rows.cend()) {
        s.book.order(1) = *fromDocument(one->payload, one->updatedAt);
    } else {
        // A new table after each invoice already taken: 1, then 2 once invoice 1 exists.
        const QList<SyncQueueData> queued = co_await db.pendingBatch(100);
        table = 1 + std::count_if(queued.cbegin(), queued.cend(), [](const SyncQueueData& i) {
                    return i.syncType == QLatin1String("invoice");
                });
        TableOrder& o = s.book.order(table);
        o.openedAt = clock.now();
        o.code = s.newCode() + QStringLiteral("-%1").arg(table);
        o.lines = {CartLine{
            .productId = "1001", .variationId = "5001", .name = "Pho", .price = 3.5, .qty = 2}};
        if (split && table == 1)
            o.lines +=
                {CartLine{.productId = "1002", .variationId = "5002", .name = "Tea", .price = 1},
                 CartLine{.productId = "1003", .variationId = "5003", .name = "Rice", .price = 2}};
        co_await db.saveOpenOrder(table, QString::fromUtf8(toDocument(o)));
    }
    s.book.current = table;
    if (split && table == 1 && s.book.order(1).lines.size() == 3) {
        // Table 1 split in two bills: the Pho, then the tea and the rice.
        port.payments.push_back(PaymentAnswer{"cash", "USD", 10, 3, false});
        port.payments.push_back(PaymentAnswer{"cash", "KHR", 20000, 8000, false});
        test::armKillPoints();
        co_await payment.payBills(
            *SplitPlan::byItems(s.book.order(1).lines, {{2, 0, 0}, {0, 1, 1}}));
        if (s.book.isOpen(table))
            co_return 1;
        std::printf("paid split\n");
        std::fflush(stdout);
        co_return 0;
    }
    port.payments.push_back(PaymentAnswer{"cash", "USD", 10, 3, false});
    if (!fault.isEmpty()) {
        co_await test::setPaymentFault(db, fault);
        co_await payment.pay();
        if (!s.book.isOpen(table))
            co_return 4; // the fault did not stop the payment
        co_await test::setPaymentFault(db, QString());
        port.payments.push_back(PaymentAnswer{"cash", "USD", 10, 3, false});
    }
    test::armKillPoints();
    co_await payment.pay();
    if (s.book.isOpen(table))
        co_return 1;
    QString paidNo;
    for (const SyncQueueData& item : co_await db.pendingBatch(100))
        if (item.syncType == QLatin1String("invoice"))
            paidNo = QJsonDocument::fromJson(item.payload.toUtf8())
                         .object()
                         .value("invoice_code")
                         .toString();
    std::printf("paid %s\n", qPrintable(paidNo));
    std::fflush(stdout);
    co_return 0;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3 && argc != 4)
        return 2;
    int code = 3;
    auto task = [&]() -> QCoro::Task<> {
        try {
            code = co_await run(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
                                argc == 4 ? QString::fromLocal8Bit(argv[3]) : QString());
        } catch (...) {
            code = 5; // a payment that threw
        }
        QCoreApplication::exit(0);
    };
    auto t = task();
    QCoreApplication::exec();
    return code;
}
