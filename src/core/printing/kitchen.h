#pragma once

#include "print_layout.h"
#include "print_service.h"
#include "printer_config.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QStringList>

namespace kivora {

// An order line as the kitchen needs it.
struct KitchenLine {
    QString productId;
    QString name;
    QString category;
    qint64 qty = 0;
    QString note;
    // The name, with the trimmed note in parentheses when there is one.
    QString display() const;
};

struct KitchenGroup {
    KitchenPrinter printer;
    QList<KitchenLine> lines;
};

struct KitchenRouting {
    QList<KitchenGroup> groups; // in the order their printers were first hit
    QStringList unrouted;       // names of lines no printer takes
};

// Routes every line: the product map first, then the first printer whose groups hold the
// line's category. Only enabled printers; with `split` off, only the first of them.
KitchenRouting routeKitchen(const QList<KitchenLine>& lines, const QList<KitchenPrinter>& printers,
                            const QMap<QString, QString>& productMap, bool split);

// One kitchen ticket.
QByteArray buildKitchen(const QList<KitchenLine>& items, const QString& printerName,
                        const QString& staff, const QString& tableLabel, const QString& time);

struct KitchenPrintOutcome {
    enum class Kind { NoItems, NoPrinter, NoJob, Sent };
    Kind kind = Kind::NoItems;
    PrintBtnState state = PrintBtnState::idle;
    KitchenRouting routing;
    QList<PrintResult> failed;
    bool markSent = false; // every printer printed: every line counts as sent
    QJsonObject logDetail; // the "print_kitchen" order-log detail (empty when not logged)
    QString message;       // the notice for NoItems, NoPrinter and NoJob
};

// Sends the order to the kitchen printers: all jobs of a pass at once, up to `copies`
// passes (held to 1..5), stopping after a pass with a failure.
QCoro::Task<KitchenPrintOutcome> sendToKitchen(QList<KitchenLine> lines,
                                               QList<KitchenPrinter> printers,
                                               QMap<QString, QString> productMap, bool split,
                                               qint64 copies, QString staff, qint64 tableNo,
                                               QString time);

// The dialog shown for a printer that did not print: title and body.
std::pair<QString, QString> kitchenFailureDialog(const KitchenGroup& group, const QString& error);
std::pair<QString, QString> unroutedDialog(const QStringList& names);

} // namespace kivora
