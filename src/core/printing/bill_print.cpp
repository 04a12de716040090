/*
 * Sends one bill's bytes to the printer again for each copy through PrintService, counting each
 * copy that goes out and stopping at the first failure.
 */
#include "bill_print.h"

#include "print_service.h"

namespace kivora {

QCoro::Task<BillPrintOutcome> printCopies(QByteArray bytes, QString ip, int port, qint64 copies) {
    // Copies are held to 1..5; for example, 0 sends one copy and 9 sends five.
    const qint64 n = std::clamp<qint64>(copies, 1, 5);
    BillPrintOutcome out;
    for (qint64 i = 0; i < n; ++i) {
        const auto error = co_await PrintService::send(ip, port, bytes);
        // The first failed copy ends the loop, and `printed` then counts only the copies sent
        // before it.
        if (error) {
            out.state = PrintBtnState::error;
            out.error = error;
            co_return out;
        }
        ++out.printed;
    }
    out.state = PrintBtnState::ok;
    co_return out;
}

} // namespace kivora
