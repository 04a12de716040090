// How the till check's report reads: for a person (text) and for tools (JSON).
#include "till_check.h"

#include <QDateTime>
#include <QJsonArray>
#include <QLocale>

namespace kivora {

namespace {
// Local date and time down to minutes; zero or a negative value means no time and prints a dash.
QString when(qint64 ms) {
    return ms > 0 ? QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                  : QStringLiteral("—");
}

// A negative size means unknown. Other sizes use the C locale, so every till formats them the same
// way.
QString bytes(qint64 n) {
    return n < 0 ? QStringLiteral("unknown") : QLocale::c().formattedDataSize(n);
}

// "00003, 00007–00009": runs of numbers shortened, at most `cap` runs.
QString numbers(const QList<qint64>& list, int cap = 12, int width = 5) {
    // Expects the list sorted ascending: only neighbours that differ by one join a run. For
    // example, [3, 7, 8, 9] gives "00003, 00007–00009". With 15 runs and cap 12, the first 12 are
    // kept and "and 3 more" follows. A width of 0 leaves the first number of each run unpadded.
    QStringList parts;
    for (int i = 0; i < list.size();) {
        int j = i;
        while (j + 1 < list.size() && list[j + 1] == list[j] + 1)
            ++j;
        const QString a = QStringLiteral("%1").arg(list[i], width, 10, QLatin1Char('0'));
        parts << (j == i ? a
                         : a + QStringLiteral("–") +
                               QStringLiteral("%1").arg(list[j], 5, 10, QLatin1Char('0')));
        i = j + 1;
    }
    if (parts.size() > cap) {
        const int more = int(parts.size()) - cap;
        parts = parts.mid(0, cap);
        parts << QStringLiteral("and %1 more").arg(more);
    }
    return parts.join(QStringLiteral(", "));
}

// An unknown (negative) free size never counts as low.
bool lowDisk(const CheckReport& r) {
    return r.diskFree >= 0 && r.diskFree < CheckReport::kLowDiskBytes;
}

// Passes only when the result is exactly one line "ok"; an empty list counts as damaged.
bool integrityOk(const StoreCheck& s) {
    return s.integrity == QStringList{QStringLiteral("ok")};
}

// Each finding is prefixed with the store file's name. An unreadable store yields that one finding
// and nothing else. Otherwise the order is: integrity, journal mismatches, unsent items, numbering
// gaps, unreadable tables, server comparison.
QStringList storeFindings(const StoreCheck& s) {
    QStringList out;
    const QString at = s.name + QStringLiteral(": ");
    if (!s.readError.isEmpty()) {
        out << at + QStringLiteral("could not be read: ") + s.readError;
        return out;
    }
    // value(0) gives the first integrity line, or empty text if there is none.
    if (!integrityOk(s))
        out << at + QStringLiteral("the file is damaged (") + s.integrity.value(0) +
                   QStringLiteral(")");
    for (const JournalMismatch& m : s.journal)
        out << at + (m.missing ? QStringLiteral("invoice %1 is in the backup journal but not in "
                                                "the upload queue")
                               : QStringLiteral("invoice %1 differs between the backup journal "
                                                "and the upload queue"))
                        .arg(m.invoiceNo);
    // Only items flagged for attention become findings; the text report lists the others too.
    for (const UnsentItem& u : s.unsent)
        if (u.attention)
            out << at + QStringLiteral("%1 %2 not sent since %3 (%4 attempts%5)")
                            .arg(u.type, u.label, when(u.createdAt))
                            .arg(u.attempts)
                            .arg(u.lastError.isEmpty()
                                     ? QString()
                                     : QStringLiteral(", last error: ") + u.lastError);
    for (const Numbering& n : s.numbering) {
        if (!n.missing.isEmpty())
            out << at + QStringLiteral("invoice numbers missing under %1: %2")
                            .arg(n.prefix, numbers(n.missing));
        if (!n.repeated.isEmpty())
            out << at + QStringLiteral("invoice numbers used twice under %1: %2")
                            .arg(n.prefix, numbers(n.repeated));
    }
    for (const BadTable& t : s.badTables)
        out << at + QStringLiteral("the stored order of table %1 cannot be read back (saved %2)")
                        .arg(t.tableNo)
                        .arg(when(t.savedAt));
    const ServerComparison& c = s.server;
    // A server comparison counts only if it was asked for; its error also makes status() report
    // couldNotRead.
    if (c.asked && !c.error.isEmpty())
        out << at + QStringLiteral("the server could not be asked: ") + c.error;
    for (const QString& no : c.serverLacks)
        out << at +
                   QStringLiteral("the server lacks invoice %1 (%2 here)").arg(no, c.why.value(no));
    for (const QString& no : c.onlyServer)
        out << at + QStringLiteral("only the server has invoice %1").arg(no);
    return out;
}
} // namespace

// Unread data outranks findings. Any top-level read error, store read error or failed server
// question gives couldNotRead, even when other findings exist. The result indexes the verdict
// arrays in toText and toJson and is the JSON exit code, so its values must stay in the order
// allAgree, needsAttention, couldNotRead.
CheckReport::Status CheckReport::status() const {
    bool unread = !readError.isEmpty();
    for (const StoreCheck& s : stores)
        unread = unread || !s.readError.isEmpty() || (s.server.asked && !s.server.error.isEmpty());
    if (unread)
        return couldNotRead;
    return findings().isEmpty() ? allAgree : needsAttention;
}

// The order is: top-level read error, low disk, journal lines that belong to no store, then each
// store's findings in store order.
QStringList CheckReport::findings() const {
    QStringList out;
    if (!readError.isEmpty())
        out << readError;
    if (lowDisk(*this))
        out << QStringLiteral("only %1 of disk space left").arg(bytes(diskFree));
    for (const JournalMismatch& m : journalNoStore)
        out << QStringLiteral("invoice %1 of the backup journal belongs to no store file on "
                              "this till (location %2)")
                   .arg(m.invoiceNo)
                   .arg(m.locationId);
    for (const StoreCheck& s : stores)
        out << storeFindings(s);
    return out;
}

// Findings are computed once and used for the count on the result line and for the closing "Needs
// attention" list.
QString CheckReport::toText() const {
    QStringList t;
    // Indexed by status(), so it lists the verdicts in the enum's order.
    const char* verdict[] = {"ALL AGREE", "NEEDS ATTENTION", "COULD NOT READ EVERYTHING"};
    const QStringList found = findings();
    t << QStringLiteral("Till check, %1%2")
             .arg(when(madeAt),
                  day ? QStringLiteral(" — day ") + day->toString(Qt::ISODate) : QString());
    // The count is appended only when there are findings, for example "Result: NEEDS ATTENTION
    // (2)".
    t << QStringLiteral("Result: %1").arg(QLatin1String(verdict[status()])) +
             (found.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(found.size()));
    t << QString();
    t << QStringLiteral("Data folder: ") + dataDir;
    t << QStringLiteral("Disk space left: %1 of %2%3")
             .arg(bytes(diskFree), bytes(diskTotal),
                  lowDisk(*this) ? QStringLiteral("  [!!] low") : QString());
    // Unreadable journal line numbers use width 0, so they are not zero-padded.
    t << QStringLiteral("Backup journal: %1 line(s)").arg(journalLines) +
             (journalUnreadable.isEmpty()
                  ? QString()
                  : QStringLiteral(", %1 unreadable (line %2; a crash cuts the last one short)")
                        .arg(journalUnreadable.size())
                        .arg(numbers(journalUnreadable, 12, 0)));
    for (const JournalMismatch& m : journalNoStore)
        t << QStringLiteral("  [!!] %1 (line %2, location %3) belongs to no store file here")
                 .arg(m.invoiceNo)
                 .arg(m.line)
                 .arg(m.locationId);
    if (!readError.isEmpty())
        t << QStringLiteral("[!!] ") + readError;
    for (const StoreCheck& s : stores) {
        t << QString();
        t << QStringLiteral("Store file %1 (store %2)").arg(s.name, storeIdOf(s.name));
        // An unreadable store shows only its read error, and the loop moves to the next store.
        if (!s.readError.isEmpty()) {
            t << QStringLiteral("  [!!] Could not be read: ") + s.readError;
            continue;
        }
        // At most four integrity lines are shown; six lines give four and then "; and 2 more".
        t << (integrityOk(s)
                  ? QStringLiteral("  [ok] File integrity: ok")
                  : QStringLiteral("  [!!] File integrity: ") +
                        s.integrity.mid(0, 4).join(QStringLiteral("; ")) +
                        (s.integrity.size() > 4
                             ? QStringLiteral("; and %1 more").arg(s.integrity.size() - 4)
                             : QString()));
        QStringList stats;
        // Each entry reads count then status, from the queue statistics map.
        for (auto it = s.queueStats.cbegin(); it != s.queueStats.cend(); ++it)
            stats << QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
        t << QStringLiteral("  Upload queue: ") +
                 (stats.isEmpty() ? QStringLiteral("empty") : stats.join(QStringLiteral(", ")));
        if (s.journal.isEmpty())
            t << QStringLiteral("  [ok] Backup journal and upload queue agree");
        // The write time is cut to 19 characters and its "T" turned into a space, giving
        // seconds-precision ISO text.
        for (const JournalMismatch& m : s.journal)
            t << QStringLiteral("  [!!] %1 %2 (journal line %3, written %4)")
                     .arg(m.invoiceNo, m.missing
                                           ? QStringLiteral("is in the journal, not in the queue")
                                           : QStringLiteral("differs between journal and queue"))
                     .arg(m.line)
                     .arg(m.writtenAt.left(19).replace(QLatin1Char('T'), QLatin1Char(' ')));
        if (s.journalSuperseded > 0)
            t << QStringLiteral("       %1 journal line(s) of payments that were undone")
                     .arg(s.journalSuperseded);
        // The heading is marked [!!] when any item needs attention, [..] otherwise.
        if (s.unsent.isEmpty())
            t << QStringLiteral("  [ok] Nothing waiting to be sent");
        else
            t << QStringLiteral("  %1 Not sent yet, oldest first:")
                     .arg(std::any_of(s.unsent.cbegin(), s.unsent.cend(),
                                      [](const UnsentItem& u) { return u.attention; })
                              ? QStringLiteral("[!!]")
                              : QStringLiteral("[..]"));
        // At most 50 items are listed, then a count of the rest; the findings still include every
        // item flagged for attention.
        for (const UnsentItem& u : s.unsent.mid(0, 50))
            t << QStringLiteral("       %1 %2 %3, queued %4, %5 attempt(s)%6")
                     .arg(u.type, u.label, u.status, when(u.createdAt))
                     .arg(u.attempts)
                     .arg(u.lastError.isEmpty() ? QString()
                                                : QStringLiteral(", last error: ") + u.lastError);
        if (s.unsent.size() > 50)
            t << QStringLiteral("       and %1 more").arg(s.unsent.size() - 50);
        for (const Numbering& n : s.numbering) {
            // The shown upper bound is the larger of the counter and the highest number seen,
            // padded to five digits.
            QString line = QStringLiteral("  %1 Invoice numbers %2 (%3): up to %4")
                               .arg(n.attention() ? QStringLiteral("[!!]") : QStringLiteral("[ok]"),
                                    n.prefix, n.day.toString(Qt::ISODate))
                               .arg(std::max(n.highest, n.counter), 5, 10, QLatin1Char('0'));
            if (!n.missing.isEmpty())
                line += QStringLiteral(", missing ") + numbers(n.missing);
            if (!n.repeated.isEmpty())
                line += QStringLiteral(", used twice ") + numbers(n.repeated);
            t << line;
        }
        if (s.badTables.isEmpty())
            t << QStringLiteral("  [ok] Stored open tables read back");
        for (const BadTable& b : s.badTables)
            t << QStringLiteral("  [!!] Open table %1 cannot be read back (saved %2)")
                     .arg(b.tableNo)
                     .arg(when(b.savedAt));
        if (s.tablesSetAside > 0)
            t << QStringLiteral("       %1 unreadable table order(s) already set aside")
                     .arg(s.tablesSetAside);
        const ServerComparison& c = s.server;
        // Stores whose server was not asked end here; a failed question shows only its error line.
        if (!c.asked)
            continue;
        const QString d = c.day.toString(Qt::ISODate);
        if (!c.error.isEmpty()) {
            t << QStringLiteral("  [!!] Server, %1: could not be asked: %2").arg(d, c.error);
            continue;
        }
        // Marked [ok] only when neither side lacks an invoice the other has.
        t << QStringLiteral("  %1 Server, %2: %3 invoice(s) there, %4 here")
                 .arg(c.serverLacks.isEmpty() && c.onlyServer.isEmpty() ? QStringLiteral("[ok]")
                                                                        : QStringLiteral("[!!]"),
                      d)
                 .arg(c.serverCount)
                 .arg(c.localCount);
        for (const QString& no : c.serverLacks)
            t << QStringLiteral("       the server lacks %1 (%2 here)").arg(no, c.why.value(no));
        for (const QString& no : c.onlyServer)
            t << QStringLiteral("       only the server has %1").arg(no);
        // When the server's daily list was cut at kServerPage invoices, the rest went uncompared.
        if (c.truncated)
            t << QStringLiteral("       the server lists at most %1 invoices a day; the rest "
                                "was not compared")
                     .arg(kServerPage);
    }
    // The findings are repeated at the end so the problems can be read without scanning each store
    // section.
    if (!found.isEmpty()) {
        t << QString();
        t << QStringLiteral("Needs attention:");
        for (const QString& f : found)
            t << QStringLiteral("  - ") + f;
    }
    // Lines are joined with newlines, and one more newline ends the text.
    return t.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

namespace {
// Copies each number into a JSON array, in list order.
QJsonArray ints(const QList<qint64>& list) {
    QJsonArray a;
    for (qint64 v : list)
        a.append(v);
    return a;
}

// Shared by per-store mismatches and journal lines without a store, so both use the same keys.
QJsonObject mismatch(const JournalMismatch& m) {
    return {{"invoice_no", m.invoiceNo}, {"uuid", m.uuid},       {"journal_line", m.line},
            {"written_at", m.writtenAt}, {"missing", m.missing}, {"location_id", m.locationId}};
}
} // namespace

// An unreadable store gets only file, store and read_error. Other stores get every section, even
// when a section is empty. The server section appears only when the server was asked.
QJsonObject CheckReport::toJson() const {
    QJsonArray stores;
    for (const StoreCheck& s : this->stores) {
        QJsonObject o{{"file", s.name}, {"store", storeIdOf(s.name)}};
        if (!s.readError.isEmpty()) {
            o.insert("read_error", s.readError);
            stores.append(o);
            continue;
        }
        o.insert("integrity", QJsonArray::fromStringList(s.integrity));
        QJsonObject stats;
        for (auto it = s.queueStats.cbegin(); it != s.queueStats.cend(); ++it)
            stats.insert(it.key(), it.value());
        o.insert("queue", stats);
        QJsonArray journal;
        for (const JournalMismatch& m : s.journal)
            journal.append(mismatch(m));
        o.insert("journal_mismatches", journal);
        o.insert("journal_superseded", s.journalSuperseded);
        QJsonArray unsent;
        for (const UnsentItem& u : s.unsent)
            unsent.append(QJsonObject{{"id", u.id},
                                      {"uuid", u.uuid},
                                      {"type", u.type},
                                      {"label", u.label},
                                      {"status", u.status},
                                      {"attempts", u.attempts},
                                      {"last_error", u.lastError},
                                      {"queued_at", when(u.createdAt)},
                                      {"attention", u.attention}});
        o.insert("unsent", unsent);
        QJsonArray numbering;
        for (const Numbering& n : s.numbering)
            numbering.append(QJsonObject{{"prefix", n.prefix},
                                         {"day", n.day.toString(Qt::ISODate)},
                                         {"counter", n.counter},
                                         {"highest", n.highest},
                                         {"missing", ints(n.missing)},
                                         {"repeated", ints(n.repeated)}});
        o.insert("numbering", numbering);
        QJsonArray tables;
        for (const BadTable& b : s.badTables)
            tables.append(QJsonObject{{"table_no", b.tableNo}, {"saved_at", when(b.savedAt)}});
        o.insert("unreadable_tables", tables);
        o.insert("tables_set_aside", s.tablesSetAside);
        if (s.server.asked) {
            const ServerComparison& c = s.server;
            QJsonObject why;
            for (auto it = c.why.cbegin(); it != c.why.cend(); ++it)
                why.insert(it.key(), it.value());
            o.insert("server",
                     QJsonObject{{"day", c.day.toString(Qt::ISODate)},
                                 {"error", c.error},
                                 {"server_lacks", QJsonArray::fromStringList(c.serverLacks)},
                                 {"local_status", why},
                                 {"only_server", QJsonArray::fromStringList(c.onlyServer)},
                                 {"server_count", c.serverCount},
                                 {"local_count", c.localCount},
                                 {"truncated", c.truncated}});
        }
        stores.append(o);
    }
    QJsonArray noStore;
    for (const JournalMismatch& m : journalNoStore)
        noStore.append(mismatch(m));
    // Indexed by status() like the text verdicts; exit_code is the same value as an integer.
    const char* names[] = {"all_agree", "needs_attention", "could_not_read"};
    return {{"status", QLatin1String(names[status()])},
            {"exit_code", int(status())},
            {"made_at", when(madeAt)},
            {"day", day ? day->toString(Qt::ISODate) : QString()},
            {"data_dir", dataDir},
            {"disk_free_mb", diskFree < 0 ? -1 : diskFree / (1024 * 1024)},
            {"disk_total_mb", diskTotal < 0 ? -1 : diskTotal / (1024 * 1024)},
            {"journal_lines", journalLines},
            {"journal_unreadable_lines", ints(journalUnreadable)},
            {"journal_without_store", noStore},
            {"read_error", readError},
            {"findings", QJsonArray::fromStringList(findings())},
            {"stores", stores}};
}

} // namespace kivora
