#pragma once

#include "order_model.h"
#include "platform/life_token.h"
#include "printing/bill_template.h"
#include "sync/order_log.h"
#include "sync/store_settings.h"
#include "table_book.h"

#include <QCoroTask>
#include <QMap>
#include <QObject>
#include <QSet>
#include <functional>

namespace kivora {

class AppDb;
class Clock;
class PosApi;
class InvoiceJournal;
class SyncService;
class PromptPort;
class Session;

// The selling screen's state shared by its controllers: every table's order, the order-code
// counter, the store settings, the view shown, and the routine every change goes through.
class SellingState : public QObject {
    Q_OBJECT
public:
    enum View { products = 0, tables = 1, customers = 2, orders = 3, findInvoice = 4 };

    SellingState(AppDb& db, const Session& session, const Clock& clock, PromptPort& port,
                 QObject* parent = nullptr);

    TableBook book;
    OrderCodes codes;
    StoreSettings settings;
    bool doubleClickMode = false;
    // The store's bill template (the default until the store configuration is read).
    BillTemplate billTemplate = BillTemplate::defaults();
    // Wired by the owner; absent where a test does not need them.
    PosApi* api = nullptr;
    SyncService* sync = nullptr;
    const InvoiceJournal* journal = nullptr;
    QString serverAddress; // for the wording of network errors
    // Locks the till: back to the sign-in screen (the session and root rebuild belong to the
    // application).
    std::function<void()> lockTill;
    // Shows a product and the new total on the customer pole display (when one is set up).
    std::function<void(const QString& line1, const QString& line2)> poleDisplay;

    AppDb& db() const { return m_db; }
    const Session& session() const { return m_session; }
    const Clock& clock() const { return m_clock; }
    PromptPort& port() const { return m_port; }
    QDateTime now() const;
    // Expires when this state goes away: controllers check it after every wait that the
    // screen's closing could outlive (database and network work).
    std::weak_ptr<void> alive() const { return m_life.watch(); }

    qint64 current() const { return book.current; }
    TableOrder& order() { return book.order(book.current); }
    // A table's order without creating it (an empty order when the table has none).
    const TableOrder& peek(qint64 table) const;
    const TableOrder& peek() const { return peek(book.current); }
    BillFigures figures() const;
    BillFigures figuresOf(qint64 table) const;
    QString newCode();

    // Makes a table current (no order changes).
    void select(qint64 table);

    int view() const { return m_view; }
    void setView(int view);

    // The state-change routine: every change to a table's order ends here, so the table is
    // saved and shared after the quiet period and the screen redraws.
    void changed(qint64 table);
    // An order-log record of the current table; waits for the queue insert. Never throws: the
    // action it records has happened, and the rest of the action must still run when the
    // record cannot be written (staff are told, see writeFailed).
    QCoro::Task<> log(QString action, LogFields fields = {});
    // The same for a table and code taken earlier (before the change that removes them).
    QCoro::Task<> logFor(QString action, qint64 table, std::optional<QString> code,
                         LogFields fields = {});
    // The same, not waited for.
    void logLater(const QString& action, LogFields fields = {});

    // A write to this till's store file failed (`what` is what was not saved, `reason` why):
    // staff are told at once, and a notice stays on the screen (failingWritesNotice) until a
    // write of every failing kind succeeds again, so that they can free the disk or call for
    // help while the orders are still on the screen.
    void writeFailed(const QString& what, const QString& reason);
    void writeSucceeded(const QString& what);
    // The notice that stays while writes fail; empty when every write goes through.
    QString failingWritesNotice() const;

Q_SIGNALS:
    void tableChanged(qint64 table);
    void currentChanged(qint64 table);
    void viewChanged(int view);
    // A double tap on the current table asks for payment.
    void payRequested(qint64 table);
    // Something shown changed that is not a table's order (print button states, counts...).
    void redraw();
    // Writes started or stopped failing (failingWritesNotice).
    void failingWritesChanged();

private:
    AppDb& m_db;
    const Session& m_session;
    const Clock& m_clock;
    PromptPort& m_port;
    int m_view = tables;
    QMap<QString, QString> m_failingWrites; // what → the last reason
    LifeToken m_life;
};

} // namespace kivora
