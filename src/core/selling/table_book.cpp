/*
 * Holds each table's order in a hash keyed by table number, plus side records: bookings,
 * bill-printed marks, the order in which tables were first used, and the last tap. order() creates
 * an entry on demand, so mutators accept any table number. find() never creates one, so read-only
 * queries leave the hash untouched. A tile's state follows a fixed order: bill printed, then
 * serving, then open, then free. Free functions build tooltips, elapsed-time text and guest keypad
 * entry.
 */
#include "table_book.h"

#include <QStringList>

namespace kivora {

// A table's first access through this method appends it to firstUsed, so each table appears there
// once, in order of first use.
TableOrder& TableBook::order(qint64 table) {
    auto it = orders.find(table);
    if (it == orders.end()) {
        firstUsed.append(table);
        it = orders.insert(table, TableOrder());
    }
    return *it;
}

const TableOrder* TableBook::find(qint64 table) const {
    const auto it = orders.constFind(table);
    // The pointer stays valid only until the next insertion into orders.
    return it == orders.cend() ? nullptr : &*it;
}

bool TableBook::isOpen(qint64 table) const {
    const TableOrder* o = find(table);
    return o && o->isOpen();
}

// Only tables with items are busy; an opened table without items is not.
QSet<qint64> TableBook::busyTables() const {
    QSet<qint64> busy;
    for (auto it = orders.cbegin(); it != orders.cend(); ++it)
        if (!it->lines.isEmpty())
            busy.insert(it.key());
    return busy;
}

TableState TableBook::stateOf(qint64 table) const {
    // A printed bill outranks serving, and serving outranks open.
    if (billPrinted.contains(table))
        return TableState::billPrinted;
    const TableOrder* o = find(table);
    if (o && o->serving)
        return TableState::serving;
    return isOpen(table) ? TableState::open : TableState::free;
}

bool TableBook::isMine(qint64 table, std::optional<qint64> staffId) const {
    const TableOrder* o = find(table);
    // Staff with no id own only tables that have no order or no recorded opener.
    return !o || !o->openedBy || (staffId && *o->openedBy == *staffId);
}

namespace {
// An empty current order never matches. Otherwise the seen order's opening time decides first,
// then its code; when it has neither, any non-empty order on that table matches.
bool sameOrder(const TableOrder& now, const TableOrder& seen) {
    if (now.lines.isEmpty())
        return false;
    if (seen.openedAt)
        return now.openedAt == seen.openedAt;
    if (seen.code)
        return now.code == seen.code;
    return true; // nothing tells orders apart: the same table's only
}
} // namespace

std::optional<qint64> TableBook::tableHolding(const TableOrder& seen, qint64 table) const {
    if (const TableOrder* o = find(table); o && sameOrder(*o, seen))
        return table;
    // An order with neither an opening time nor a code is searched for only on its own table,
    // since elsewhere it would match any non-empty order.
    if (!seen.openedAt && !seen.code)
        return std::nullopt;
    // The hash is iterated in no fixed order, so if several tables match, whichever is found first
    // is returned.
    for (auto it = orders.cbegin(); it != orders.cend(); ++it)
        if (it.key() != table && sameOrder(*it, seen))
            return it.key();
    return std::nullopt;
}

bool TableBook::tap(qint64 table, qint64 nowMs, bool doubleClickMode) {
    // In double-click mode, taps on table 5 at 1000 ms and then just under kDoubleTapMs later make
    // a double. Resetting lastTapMs to 0 means a third tap starts a new pair. Outside that mode
    // this always returns false.
    const bool isDouble =
        doubleClickMode && lastTapTable == table && nowMs - lastTapMs < kDoubleTapMs;
    lastTapTable = table;
    lastTapMs = isDouble ? 0 : nowMs;
    return isDouble;
}

void TableBook::markOpened(qint64 table, const QDateTime& now, std::optional<qint64> staffId) {
    TableOrder& o = order(table);
    // Keeps the first opening time and opener; reopening does not overwrite them.
    if (!o.openedAt)
        o.openedAt = now;
    if (!o.openedBy && staffId)
        o.openedBy = staffId;
}

void TableBook::openTable(qint64 table, qint64 guests, const QString& customer, OrderCodes& codes,
                          const QDateTime& now, std::optional<qint64> franchiseId,
                          std::optional<qint64> posNo, std::optional<qint64> staffId) {
    current = table;
    TableOrder& o = order(table);
    // Guests are clamped to at least 1.
    o.guests = std::max<qint64>(guests, 1);
    o.customer = customer;
    // An existing code is kept, so reopening a table does not use up a new code.
    if (!o.code)
        o.code = codes.next(now, franchiseId, posNo);
    markOpened(table, now, staffId);
    // Opening a table ends its booking.
    booked.remove(table);
}

void TableBook::markDone(qint64 table) {
    order(table).serving = false;
    billPrinted.remove(table);
}

void TableBook::clearTable(qint64 table, bool keepUuid) {
    TableOrder& o = order(table);
    const auto guests = o.guests;
    const auto uuid = o.uuid;
    // Everything is reset except the guest count, kept to prefill the next opening, and the uuid
    // when keepUuid is true.
    o = TableOrder();
    o.guests = guests;
    if (keepUuid)
        o.uuid = uuid;
    billPrinted.remove(table);
}

TableBook::MoveResult TableBook::moveTable(qint64 from, qint64 to, OrderCodes& codes,
                                           const QDateTime& now, std::optional<qint64> franchiseId,
                                           std::optional<qint64> posNo) {
    if (to <= 0 || to == from)
        return MoveResult::sameOrNone;
    if (const TableOrder* target = find(to); target && !target->lines.isEmpty())
        return MoveResult::occupied;
    // The order is copied by value before order(to) runs, because order(to) may insert and
    // invalidate any reference into the hash.
    TableOrder moved = order(from);
    if (!moved.code)
        moved.code = codes.next(now, franchiseId, posNo);
    if (!moved.openedAt)
        moved.openedAt = now;
    moved.notPushed = false;
    // A target that exists but has no items, for example a booked table, is overwritten by the
    // moved order.
    order(to) = moved;
    // The old table becomes a blank order, which drops even its guest count.
    order(from) = TableOrder();
    billPrinted.remove(from);
    current = to;
    return MoveResult::moved;
}

bool TableBook::mergeTables(qint64 into, qint64 other) {
    if (other <= 0 || other == into)
        return false;
    // Both exist before either is referenced: creating `other` may grow the hash and move
    // every order, which would leave a reference taken earlier pointing at freed memory.
    order(into);
    order(other);
    TableOrder& cur = *orders.find(into);
    TableOrder& o = *orders.find(other);
    // Lines are appended after the kept table's own lines, and the earlier of the two opening
    // times is kept. Every other field of the kept order stays as it was.
    cur.lines += o.lines;
    if (o.openedAt && (!cur.openedAt || *o.openedAt < *cur.openedAt))
        cur.openedAt = o.openedAt;
    // Nothing of the merged-away order stays behind: its marks, discounts, note, customer,
    // opener and mirror identity would otherwise pass to the next guests of that table.
    o = TableOrder();
    billPrinted.remove(other);
    return true;
}

QString elapsedText(const QDateTime& openedAt, const QDateTime& now) {
    // Whole minutes, truncated. For example, 125 minutes gives h = 2 and rest = 5, so "2 h 5 min".
    // 1500 minutes gives h = 25, d = 1 and rest = 1, so "1 d 1 h". A negative span shows as "just
    // opened".
    const qint64 m = openedAt.secsTo(now) / 60;
    if (m < 1)
        return QStringLiteral("just opened");
    if (m < 60)
        return QStringLiteral("%1 min").arg(m);
    const qint64 h = m / 60;
    if (h < 24) {
        const qint64 rest = m - 60 * h;
        return rest ? QStringLiteral("%1 h %2 min").arg(h).arg(rest)
                    : QStringLiteral("%1 h").arg(h);
    }
    const qint64 d = h / 24;
    const qint64 rest = h - 24 * d;
    return rest ? QStringLiteral("%1 d %2 h").arg(d).arg(rest) : QStringLiteral("%1 d").arg(d);
}

bool openedBeforeToday(const QDateTime& openedAt, const QDateTime& now) {
    // Calendar days are compared in local time; a table opened at 23:50 counts as before today at
    // 00:10.
    return openedAt.toLocalTime().date() < now.toLocalTime().date();
}

QString tableTooltip(const TableBook& book, qint64 table, const QDateTime& now,
                     std::optional<qint64> staffId) {
    // Tables not in the book use a blank order, so a tooltip never creates an entry.
    static const TableOrder empty;
    const TableOrder* found = book.find(table);
    const TableOrder& o = found ? *found : empty;
    QStringList lines;
    lines << QStringLiteral("Table %1").arg(table) +
                 (o.code ? QStringLiteral(" — ") + *o.code : QString());
    if (o.openedAt) {
        lines << QStringLiteral("Opened: ") +
                     o.openedAt->toString(QStringLiteral("dd/MM/yyyy HH:mm"));
        lines << QStringLiteral("Open for: ") + elapsedText(*o.openedAt, now);
        if (openedBeforeToday(*o.openedAt, now))
            lines << QStringLiteral("⚠ Opened on a previous day — payment counts as today revenue");
    }
    if (o.openedBy)
        lines << QStringLiteral("Staff: #%1").arg(*o.openedBy) +
                     (book.isMine(table, staffId) ? QStringLiteral(" (you)") : QString());
    // A free table keeps the last party's count only to prefill its next opening: it is not
    // the table's guests until it is opened or booked again.
    if (o.guests && (o.isOpen() || book.booked.contains(table)))
        lines << QStringLiteral("Guests: %1").arg(*o.guests);
    if (!o.lines.isEmpty()) {
        double sum = 0;
        for (const CartLine& l : o.lines)
            sum += l.price * double(l.qty) - l.reduction;
        lines << QStringLiteral("%1 items · $%2").arg(o.lines.size()).arg(m2(sum));
    } else if (book.booked.contains(table)) {
        const QDateTime at = book.booked.value(table);
        lines << QStringLiteral("Booked") +
                     (at.isValid()
                          ? QStringLiteral(": ") + at.toString(QStringLiteral("dd/MM HH:mm"))
                          : QString());
    } else {
        lines << QStringLiteral("Free table");
    }
    if (o.note && !o.note->isEmpty())
        lines << QStringLiteral("Note: ") + *o.note;
    return lines.join(QLatin1Char('\n'));
}

QString moveRefusal(qint64 occupiedTable) {
    return QStringLiteral("Table %1 already has an order. Moving onto it would replace that "
                          "order.\n\nUse \"Join Table\" to combine the two orders.")
        .arg(occupiedTable);
}

QString keypadPress(const QString& text, const QString& key, int maxLength) {
    // Keys are handled as follows: ⌫ removes the last character, C clears, a single digit replaces
    // a lone "0" or is appended, and any other key is ignored. "000" on an empty text or "0" gives
    // "0".
    QString t = text;
    if (key == QStringLiteral("⌫"))
        t.chop(1);
    else if (key == QLatin1String("C"))
        t.clear();
    else if (key == QLatin1String("000"))
        t = (t.isEmpty() || t == QLatin1String("0")) ? QStringLiteral("0")
                                                     : t + QStringLiteral("000");
    else if (key.size() == 1 && key[0].isDigit())
        t = t == QLatin1String("0") ? key : t + key;
    // The result is cut to maxLength. With a limit of 3, "12" followed by "000" becomes "12000"
    // and then "120".
    return t.left(maxLength);
}

QString guestKeypadPress(const QString& text, const QString& key) {
    return keypadPress(text, key, 3);
}

// Text that is not a number counts as 1. Stepping down stops at 1, so "1" stays "1"; stepping up
// has no limit, so "abc" stepped up gives "2".
QString stepGuests(const QString& text, int step) {
    bool ok = false;
    qint64 n = text.toLongLong(&ok);
    if (!ok)
        n = 1;
    if (step < 0)
        return QString::number(n > 1 ? n - 1 : n);
    return QString::number(n + 1);
}

} // namespace kivora
