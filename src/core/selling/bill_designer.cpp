/*
 * Backs the bill template designer of the selling screen. It builds the selected table's bill
 * values for the preview, prints an unsaved template on the bill printer with two fixed sample
 * items, and saves a template as a store document before the screen adopts it. testPrint and save
 * are coroutines. Each takes a liveness watch of the state before its first await and returns
 * without touching the state once that watch has expired.
 */
#include "bill_designer.h"

#include "db/app_db.h"
#include "print_actions.h"
#include "printing/print_service.h"
#include "prompt_port.h"
#include "selling_state.h"
#include "store_document_save.h"

namespace kivora::bill_designer {

namespace {
// The store document key the template JSON is saved under.
constexpr auto kTemplateKey = "mau_hoa_don";
}

QList<PrintItem> sampleItems() {
    return {PrintItem{3.5, 2, QStringLiteral("Com chien")},
            PrintItem{0.5, 2, QStringLiteral("Tra da")}};
}

QHash<QString, QString> values(const SellingState& s, const QString& invoiceNo) {
    QHash<QString, QString> out;
    // The values are those of the table current at call time, with the given number standing in
    // for a real invoice number. Pairs go into a hash, so a repeated key keeps the later value.
    const qint64 table = s.current();
    for (const auto& [k, v] :
         billTemplateValues(s.peek(table), table, s.settings, s.session(), s.now(), invoiceNo))
        out.insert(k, v);
    return out;
}

QCoro::Task<> testPrint(SellingState& s, BillTemplate billTemplate) {
    const auto alive = s.alive();
    const auto printer = co_await billPrinterOrSay(s);
    // An empty printer result ends the test print with nothing sent. The expiry check also covers
    // a screen that went away during the await.
    if (!printer || alive.expired())
        co_return;
    // The bill is laid out with the edited template, the test invoice number and the sample items,
    // then encoded with the template's own feed lines.
    const QByteArray bytes = buildTemplatedBill(
        layOutBill(billTemplate, values(s, kTestInvoiceNo), sampleItems()), billTemplate.feedLines);
    const auto error = co_await PrintService::send(printer->ip, printer->port, bytes);
    // The send can take a while, so the state is checked again before the result is reported.
    if (alive.expired())
        co_return;
    s.port().snack(error ? QStringLiteral("Printer error: ") + *error
                         : QStringLiteral("Test print done ✓"));
}

QCoro::Task<> save(SellingState& s, StoreDocuments* storeDocuments, BillTemplate billTemplate) {
    const auto alive = s.alive();
    const QString json = billTemplate.toJson();
    // In force on this till at once; the push to the other tills may wait for the network.
    const auto failure =
        co_await saveStoreDocument(s, storeDocuments, QLatin1String(kTemplateKey), json);
    if (alive.expired())
        co_return;
    // A failed store save returns here, leaving the screen printing with its previous template.
    if (failure) {
        s.port().snack(QStringLiteral("Invoice template not saved: ") + *failure);
        co_return;
    }
    // The template is adopted only after the save reports no failure.
    s.billTemplate = billTemplate;
    s.port().snack(QStringLiteral("Invoice template saved (") + billTemplate.paper +
                   QLatin1Char(')'));
}

} // namespace kivora::bill_designer
