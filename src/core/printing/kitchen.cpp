/*
 * Routes order lines to kitchen printers, builds one ticket per printer and sends them.
 * sendToKitchen() checks for items and an enabled printer, calls routeKitchen() to group lines by
 * target printer, turns each group into a buildKitchen() ticket, and sends all tickets together
 * once per copy. It gathers the failures, the button state and an order-log detail into a
 * KitchenPrintOutcome. The two dialog helpers turn a failed group, or the unrouted names, into
 * title and body text.
 */
#include "kitchen.h"

#include "esc_pos.h"

#include <QHash>
#include <QJsonArray>

namespace kivora {

QString KitchenLine::display() const {
    const QString n = note.trimmed();
    return n.isEmpty() ? name : name + QStringLiteral(" (") + n + QLatin1Char(')');
}

KitchenRouting routeKitchen(const QList<KitchenLine>& lines, const QList<KitchenPrinter>& printers,
                            const QMap<QString, QString>& productMap, bool split) {
    QList<KitchenPrinter> kept;
    for (const KitchenPrinter& p : printers)
        if (p.enabled)
            kept.append(p);
    // With split off only the first enabled printer remains, so every line either reaches it or
    // goes unrouted.
    if (!split && kept.size() >= 2)
        kept = kept.mid(0, 1);
    QHash<QString, KitchenPrinter> byName;
    // Printers sharing a name collapse to the last one in this hash, and lines for any of them
    // share one group.
    for (const KitchenPrinter& p : kept)
        byName.insert(p.name, p);

    KitchenRouting r;
    QHash<QString, qsizetype> groupOf;
    for (const KitchenLine& line : lines) {
        std::optional<KitchenPrinter> target;
        const auto mapped = productMap.constFind(line.productId);
        // A mapping to a printer that is disabled, or dropped because split is off, falls through
        // to the category search.
        if (mapped != productMap.cend() && byName.contains(*mapped))
            target = byName.value(*mapped);
        if (!target) {
            for (const KitchenPrinter& p : kept) {
                if (p.cats.contains(line.category)) {
                    target = p;
                    break;
                }
            }
        }
        if (!target) {
            r.unrouted.append(line.name);
            continue;
        }
        // Groups are keyed by printer name and take their lines in input order. Example: A
        // (category to Bar), B (mapped to Grill), C (category to Bar) gives Bar [A, C], then Grill
        // [B].
        auto it = groupOf.find(target->name);
        if (it == groupOf.end()) {
            it = groupOf.insert(target->name, r.groups.size());
            r.groups.append({*target, {}});
        }
        r.groups[*it].lines.append(line);
    }
    return r;
}

QByteArray buildKitchen(const QList<KitchenLine>& items, const QString& printerName,
                        const QString& staff, const QString& tableLabel, const QString& time) {
    EscPos p;
    p.align(1).bold(true).size(0x11);
    p.line(QStringLiteral(">> ") + printerName + QStringLiteral(" <<"));
    p.size(0x00);
    p.line(QStringLiteral("BAN: ") + tableLabel);
    p.bold(false).align(0);
    p.line(QStringLiteral("NV: ") + staff + QStringLiteral("  ") + time);
    p.line(QString(42, QLatin1Char('-')));
    for (const KitchenLine& item : items) {
        p.bold(true).size(0x11);
        p.line(QString::number(item.qty) + QStringLiteral(" x ") + item.display());
        p.size(0x00).bold(false);
    }
    p.line(QString(42, QLatin1Char('-')));
    p.bytes += "\n\n\n";
    p.cut();
    return p.bytes;
}

// Parameters are taken by value so the coroutine frame keeps its own copies across the awaits.
QCoro::Task<KitchenPrintOutcome> sendToKitchen(QList<KitchenLine> lines,
                                               QList<KitchenPrinter> printers,
                                               QMap<QString, QString> productMap, bool split,
                                               qint64 copies, QString staff, qint64 tableNo,
                                               QString time) {
    KitchenPrintOutcome out;
    // kind stays NoItems here, its default.
    if (lines.isEmpty()) {
        out.message = QStringLiteral("No items");
        co_return out;
    }
    const bool anyEnabled =
        std::any_of(printers.cbegin(), printers.cend(), [](const auto& p) { return p.enabled; });
    if (!anyEnabled) {
        out.kind = KitchenPrintOutcome::Kind::NoPrinter;
        out.message = QStringLiteral("No kitchen printer configured — open ⚙ Printer Setting");
        co_return out;
    }
    // routing is stored before the NoJob check so the caller still has the unrouted names.
    out.routing = routeKitchen(lines, printers, productMap, split);
    const QString table = QStringLiteral("Table %1").arg(tableNo);
    QList<PrintJob> jobs;
    for (const KitchenGroup& g : out.routing.groups)
        jobs.append({buildKitchen(g.lines, g.printer.name, staff, table, time), g.printer.ip,
                     g.printer.name, g.printer.port});
    // No jobs means every line was unrouted.
    if (jobs.isEmpty()) {
        out.kind = KitchenPrintOutcome::Kind::NoJob;
        out.message =
            QStringLiteral("No product is assigned to a printer — use web ▸ KITCHEN PRINT");
        co_return out;
    }
    out.kind = KitchenPrintOutcome::Kind::Sent;
    const qint64 passes = std::clamp<qint64>(copies, 1, 5);
    // Each pass sends every ticket again. Example: copies 3 with a failure in the second pass
    // sends two passes; failed then holds only that pass's results, since the first had none.
    for (qint64 pass = 0; pass < passes; ++pass) {
        const QList<PrintResult> results = co_await PrintService::sendMany(jobs);
        for (const PrintResult& r : results)
            if (r.error)
                out.failed.append(r);
        if (!out.failed.isEmpty())
            break;
    }
    out.state = out.failed.isEmpty() ? PrintBtnState::ok : PrintBtnState::error;
    // A partly failed send leaves markSent false, so no line counts as sent, including lines whose
    // printer did print.
    out.markSent = out.failed.isEmpty();

    QJsonArray printerNames, items, failedNames;
    for (const PrintJob& j : jobs)
        printerNames.append(j.name);
    for (const KitchenGroup& g : out.routing.groups)
        for (const KitchenLine& l : g.lines)
            items.append(QJsonObject{{"ten", l.display()}, {"sl", l.qty}, {"may", g.printer.name}});
    // The detail names every printer sent to and every routed line with its printer; unrouted
    // names and failing printers are added only when present.
    out.logDetail = {{"may_in", printerNames}, {"mon", items}};
    if (!out.routing.unrouted.isEmpty())
        out.logDetail.insert(QStringLiteral("khong_co_may_in"),
                             QJsonArray::fromStringList(out.routing.unrouted));
    for (const PrintResult& r : out.failed)
        failedNames.append(r.name);
    if (!failedNames.isEmpty())
        out.logDetail.insert(QStringLiteral("may_loi"), failedNames);
    co_return out;
}

std::pair<QString, QString> kitchenFailureDialog(const KitchenGroup& group, const QString& error) {
    QStringList body;
    // The reason and its following blank line are left out when no error text is given.
    if (!error.isEmpty())
        body << QStringLiteral("Reason: ") + error << QString();
    body << QStringLiteral("These items did NOT reach the kitchen — tell the kitchen now:");
    for (const KitchenLine& l : group.lines)
        body << QStringLiteral("  · %1 ×%2").arg(l.display()).arg(l.qty);
    body << QString()
         << QStringLiteral(
                "Check the printer power, paper and network cable, then press Kitch. again.");
    return {QStringLiteral("Kitchen printer \"%1\" did not print").arg(group.printer.name),
            body.join(QLatin1Char('\n'))};
}

std::pair<QString, QString> unroutedDialog(const QStringList& names) {
    return {QStringLiteral("Some items have no kitchen printer"),
            names.join(QStringLiteral(", ")) +
                QStringLiteral("\n\nThey were not sent anywhere. Assign them to a printer on the "
                               "admin web ▸ KITCHEN PRINT.")};
}

} // namespace kivora
