#pragma once

#include "print_layout.h"

#include <QByteArray>
#include <QCoroTask>
#include <optional>

namespace kivora {

struct BillPrintOutcome {
    PrintBtnState state = PrintBtnState::idle;
    std::optional<QString> error; // the transport's reason when a copy failed
    int printed = 0;              // copies that reached the printer
};

// Sends the same bill `copies` times (held to 1..5), one after another, stopping at the first
// failure. `ok` when the last copy went out, else `error` with the reason.
QCoro::Task<BillPrintOutcome> printCopies(QByteArray bytes, QString ip, int port, qint64 copies);

} // namespace kivora
