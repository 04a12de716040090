#pragma once

#include "till_check.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace kivora {

class AppDb;
class Clock;
class InvoiceJournal;

// What a repair did to one store file.
struct RepairResult {
    int requeued = 0;                // journaled invoices put back into the upload queue
    int backoffReset = 0;            // refused items made due again
    std::optional<QString> setAside; // where the damaged file was copied before its salvage
    QString error;
    QString toText() const;
};

// The repairs a manager approves for the store file of `db`, from the check's findings for
// it. Nothing is ever deleted, and each step is one transaction or one atomic rename, so a kill
// at any write leaves the file as it was or as repaired, and running it again finishes it:
//  - the journal's invoices the queue lacks are queued again (with the order log each line
//    carries), and their counter raised past their number;
//  - refused items are made due at once (their attempts and last error stay, for the record);
//  - a file whose own check failed is copied aside and salvaged as at start-up (only with
//    `mayReplaceFile`: the till program must not have it open).
QCoro::Task<RepairResult> repairStore(AppDb& db, const InvoiceJournal& journal, StoreCheck found,
                                      const Clock& clock, bool mayReplaceFile);

} // namespace kivora
