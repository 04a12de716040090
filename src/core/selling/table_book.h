#pragma once

#include "order_model.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <optional>

namespace kivora {

enum class TableState { free, open, serving, billPrinted };

// The per-table book of the selling screen: every table's order, the current table, bookings,
// bill-printed marks and the last tap (for the double tap).
struct TableBook {
    static constexpr qint64 kDoubleTapMs = 350;

    QHash<qint64, TableOrder> orders;
    qint64 current = 1;
    QHash<qint64, QDateTime> booked;
    QSet<qint64> billPrinted;
    qint64 lastTapTable = 0;
    qint64 lastTapMs = 0;
    // Tables in the order they were first used (the open-orders list follows it).
    QList<qint64> firstUsed;

    TableOrder& order(qint64 table);
    const TableOrder* find(qint64 table) const;
    bool isOpen(qint64 table) const;
    // Tables that have lines (the free-table picker disables them).
    QSet<qint64> busyTables() const;
    TableState stateOf(qint64 table) const;
    // No opener, or the signed-in staff member opened it.
    bool isMine(qint64 table, std::optional<qint64> staffId) const;

    // The table that now holds the order that was on `table` as `seen` (taken before a wait):
    // `table` itself, the table the order moved to, or none when it was paid, voided or merged
    // away. An order is known by its opening time (by its code when it has none).
    std::optional<qint64> tableHolding(const TableOrder& seen, qint64 table) const;

    // Records a tap on an open table; true when it completes a double tap.
    bool tap(qint64 table, qint64 nowMs, bool doubleClickMode);

    // Sets the opening time and the opener, each only when absent.
    void markOpened(qint64 table, const QDateTime& now, std::optional<qint64> staffId);
    // Opens a table for guests now (the state part of the open-table action).
    void openTable(qint64 table, qint64 guests, const QString& customer, OrderCodes& codes,
                   const QDateTime& now, std::optional<qint64> franchiseId,
                   std::optional<qint64> posNo, std::optional<qint64> staffId);
    // Clears the serving and bill-printed marks.
    void markDone(qint64 table);
    // Empties a table after payment or a void (the guest count stays for the next opening).
    void clearTable(qint64 table, bool keepUuid);

    // Moves the whole order of `from` to `to`. Refused (nothing changes) when `to` already has
    // lines: that order would be overwritten and lost — merging is the way to combine them.
    enum class MoveResult { moved, sameOrNone, occupied };
    MoveResult moveTable(qint64 from, qint64 to, OrderCodes& codes, const QDateTime& now,
                         std::optional<qint64> franchiseId, std::optional<qint64> posNo);
    // Appends `other`'s lines to `into`; the earlier opening time wins. `other` becomes a fresh
    // free table.
    bool mergeTables(qint64 into, qint64 other);
};

// The elapsed-time text of an open table.
QString elapsedText(const QDateTime& openedAt, const QDateTime& now);
// Opened on an earlier calendar day than today (local time).
bool openedBeforeToday(const QDateTime& openedAt, const QDateTime& now);
// The tooltip of a table.
QString tableTooltip(const TableBook& book, qint64 table, const QDateTime& now,
                     std::optional<qint64> staffId);
// The refusal shown when moving onto a table that already has an order.
QString moveRefusal(qint64 occupiedTable);

// The number keypads of the dialogs: a digit is appended (a lone "0" is replaced), "000"
// appends three zeros (or gives "0"), "⌫" deletes, "C" empties; cut to `maxLength`.
QString keypadPress(const QString& text, const QString& key, int maxLength);
// The guest-count keypad of the open-table dialog (3 characters).
QString guestKeypadPress(const QString& text, const QString& key);
QString stepGuests(const QString& text, int step);

} // namespace kivora
