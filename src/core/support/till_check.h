#pragma once

#include <QCoroTask>
#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace kivora {

class PosApi;

// What the till check is asked, and what it knows of the till it runs on.
struct CheckRequest {
    QString dataDir;
    QString journalPath;
    // One store file: "12_3" (business_franchise), "default", or a file name in the data
    // folder. Empty: every store file there.
    QString store;
    // Limits the numbering, the journal and the server comparison to one day.
    std::optional<QDate> day;
    bool compareWithServer = false;
    // The signed-in device: the server comparison is for its store and till.
    std::optional<qint64> businessId, franchiseId, locationId, posNo;
    // The file name of the signed-in store's database (the one the server comparison is for);
    // empty: the one its ids name.
    QString sessionStoreFile;
    qint64 nowMs = 0;
};

// An upload queue item that has not reached the server.
struct UnsentItem {
    qint64 id = 0;
    QString uuid, type, status, lastError, label; // label: the invoice number or log action
    qint64 attempts = 0, createdAt = 0, nextTryAt = 0;
    bool attention = false; // refused by the server, or waiting longer than kStaleMs
};

// A journal line the upload queue does not hold as written.
struct JournalMismatch {
    QString invoiceNo, uuid, writtenAt;
    qint64 line = 0;      // 1-based line of the journal
    bool missing = false; // no queue item at all; otherwise the queued payload differs
    qint64 locationId = 0;
};

// The invoice numbers of one prefix (one day, franchise and till).
struct Numbering {
    QString prefix;
    QDate day;
    qint64 counter = 0; // the store's counter for the prefix
    qint64 highest = 0; // the highest number queued or journaled
    QList<qint64> missing;
    QList<qint64> repeated; // numbers queued under more than one uuid
    bool attention() const { return !missing.isEmpty() || !repeated.isEmpty(); }
};

struct BadTable {
    qint64 tableNo = 0, savedAt = 0;
    QString start; // the first characters of what is stored
};

struct ServerComparison {
    bool asked = false;
    QDate day;
    QString error;              // the server could not be read
    QStringList serverLacks;    // local invoices of the day the server does not list
    QMap<QString, QString> why; // invoice number → its queue status ("not queued" when none)
    QStringList onlyServer;     // invoices of this till's numbering only the server has
    int serverCount = 0, localCount = 0;
    bool truncated = false; // the server lists at most kServerPage invoices
};

// One store file's part of the report.
struct StoreCheck {
    QString file, name;
    QString readError;     // the file could not be read (then nothing else is filled)
    QStringList integrity; // "ok", or SQLite's findings
    QMap<QString, qint64> queueStats;
    QList<UnsentItem> unsent;
    QList<JournalMismatch> journal;
    int journalSuperseded = 0; // rolled-back payments whose number another invoice took
    QList<Numbering> numbering;
    QList<BadTable> badTables;
    int tablesSetAside = 0;
    QList<qint64> locations; // location ids found in the file
    ServerComparison server;
};

// The whole report: read-only, made while the till runs or not.
struct CheckReport {
    static constexpr qint64 kStaleMs = 15 * 60 * 1000;
    static constexpr qint64 kLowDiskBytes = 200LL * 1024 * 1024;
    static constexpr int kServerPage = 500;

    qint64 madeAt = 0;
    std::optional<QDate> day;
    QString dataDir, journalPath;
    qint64 diskFree = -1, diskTotal = -1;
    int journalLines = 0;
    QList<qint64> journalUnreadable;       // line numbers that are not a JSON record
    QList<JournalMismatch> journalNoStore; // invoices of no store file on this till
    QString readError;                     // the till as a whole could not be read
    QList<StoreCheck> stores;

    enum Status { allAgree = 0, needsAttention = 1, couldNotRead = 2 };
    Status status() const;
    // One line per thing that needs attention, in report order.
    QStringList findings() const;
    QString toText() const;
    QJsonObject toJson() const;
};

// Reads every store file (or the one asked) and the journal; never writes. Synchronous: run it
// off the UI thread.
CheckReport readTill(const CheckRequest& request);

// Asks the server for the day's invoices and compares them with the store file of the signed-in
// store. A failure to ask is recorded in the report, never thrown.
QCoro::Task<> compareWithServer(CheckReport& report, PosApi& api, CheckRequest request);

// readTill on the thread pool, then, when asked and `api` is given, the server comparison.
QCoro::Task<CheckReport> runTillCheck(CheckRequest request, PosApi* api);

class AppDb;
class InvoiceJournal;
class Session;

// Where the running till keeps its files: the folder of its store database, which also holds
// the journal and the logs.
struct TillFiles {
    QString dataDir, logDir, journalPath, storeFile;
};
TillFiles tillFilesOf(const AppDb& db, const InvoiceJournal* journal);

// The check of the till signed in as `session`, whose files are in `dataDir`.
CheckRequest tillCheckRequest(const Session& session, const QString& dataDir,
                              const QString& journalPath, qint64 nowMs);

// "12_3" for business 12, franchise 3; "default" for the file used before sign-in.
QString storeIdOf(const QString& fileName);

} // namespace kivora
