/*
 * The printer settings screen's rules as plain functions and one small class: reading a typed
 * port, building and sending a test bill, putting the typed address into the bill printer
 * settings, ordering a kitchen printer's groups, and pulling the set-up from the server. Each
 * returns a value or the message to show; only pullFromWeb works on the database, through
 * PrinterConfig.
 */
#include "printer_setup.h"

#include "api/readable_error.h"
#include "documents.h"
#include "print_layout.h"
#include "print_service.h"

namespace kivora::printer_setup {

// Text that is not a whole number, blank included, gives 9100. Parsing as 64-bit lets "0", "-5" or
// "70000" reach the range check and give nothing, while " 9101 " gives 9101.
std::optional<int> portFromText(const QString& text) {
    bool ok = false;
    const qint64 port = text.trimmed().toLongLong(&ok);
    if (!ok)
        return 9100;
    if (port < 1 || port > 65535)
        return std::nullopt;
    return int(port);
}

int paperColumns(const QString& paper) {
    return paper == QLatin1String("K58") ? 32 : 42;
}

QByteArray testBill(const QDateTime& now) {
    return buildBill(now.toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                     {PrintItem{1.0, 1, QStringLiteral("Mon test")}});
}

// A blank IP is reported before the port is read, and a blank port sends to 9100; an error from
// PrintService::send is shown after "Error: ".
QCoro::Task<QString> testPrint(QString ip, QString portText, QByteArray bill) {
    const QString host = ip.trimmed();
    if (host.isEmpty())
        co_return QStringLiteral("Enter the bill printer IP first");
    const auto port = portFromText(portText);
    if (!port)
        co_return kBadPort;
    const auto error = co_await PrintService::send(host, *port, bill);
    co_return error ? QStringLiteral("Error: ") + *error : QStringLiteral("Test print OK ✓");
}

// The bill is a copy; the trimmed IP is stored even when empty, and the port replaces any earlier
// one.
std::optional<QJsonObject> billWith(QJsonObject bill, const QString& ipText,
                                    const QString& portText) {
    const auto port = portFromText(portText);
    if (!port)
        return std::nullopt;
    bill.insert(QStringLiteral("ip"), ipText.trimmed());
    bill.insert(QStringLiteral("port"), *port);
    return bill;
}

// Every old group starts chosen, even one no longer offered.
GroupPick::GroupPick(QStringList old, QStringList offered)
    : m_old(std::move(old)), m_offered(std::move(offered)), m_chosen(m_old) {}

// A chosen name is only unchosen. A new group moves to the end of m_tapped on each choosing, so
// its last tap sets its place; m_old already orders the old groups.
void GroupPick::toggle(const QString& name) {
    if (m_chosen.removeAll(name) > 0)
        return;
    m_chosen.append(name);
    if (!m_old.contains(name)) {
        m_tapped.removeAll(name);
        m_tapped.append(name);
    }
}

// Example: old [Bar, Grill], then tapping Pizza, Bar and Salad unchooses Bar and gives [Grill,
// Pizza, Salad].
QStringList GroupPick::result() const {
    QStringList out;
    for (const QString& g : m_old)
        if (m_chosen.contains(g) && !out.contains(g))
            out.append(g);
    for (const QString& g : m_tapped)
        if (m_chosen.contains(g) && !out.contains(g))
            out.append(g);
    return out;
}

// The port is not checked here, and the enabled flag comes from the old printer.
std::optional<KitchenPrinter> editedPrinter(const KitchenPrinter& old, const QString& name,
                                            const QString& ip, int port, QStringList groups) {
    if (name.trimmed().isEmpty())
        return std::nullopt;
    return KitchenPrinter{name.trimmed(), ip.trimmed(), port, std::move(groups), old.enabled};
}

QCoro::Task<PullOutcome> pullFromWeb(AppDb& db, PosApi& api, PickStore pickStore,
                                     QString serverAddress) {
    PullOutcome out;
    try {
        PrinterConfig config(db);
        // Asked for by staff: an empty bill printer address takes the server's again.
        const auto asked = PrinterConfig::BillPrinter::asked;
        // A negative count is read as an unlinked device: the picker, if set, is asked and the
        // pull retried once; no picker, no store or a second negative count ends without a reload.
        int mapped = co_await config.pullFromServer(api, asked);
        QString linked;
        if (mapped < 0) {
            const auto store = pickStore ? co_await pickStore() : std::nullopt;
            if (store)
                mapped = co_await config.pullFromServer(api, asked);
            if (!store || mapped < 0) {
                out.message = QStringLiteral(
                    "Device is not linked to a store — cannot pull kitchen printer setup");
                co_return out;
            }
            linked = QStringLiteral("Device linked to store ") + *store + QLatin1Char('\n');
        }
        const qsizetype printers = (co_await config.loadKitchen()).size();
        out.reload = true;
        out.message =
            linked +
            QStringLiteral("Pulled %1 printers, %2 products mapped ✓").arg(printers).arg(mapped);
    } catch (...) {
        // Any exception lands here with reload still false; readableError turns it into text using
        // the server address.
        out.message = QStringLiteral("Could not pull the configuration: ") +
                      readableError(std::current_exception(), serverAddress).message;
    }
    co_return out;
}

} // namespace kivora::printer_setup
