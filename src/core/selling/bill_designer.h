#pragma once

#include "printing/bill_template.h"
#include "printing/print_layout.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

namespace kivora {

class StoreDocuments;
class SellingState;

// What the bill template designer needs from the selling screen: the selected table's bill
// values for the preview, the test print of a template being edited, and saving the result.
namespace bill_designer {

inline const QString kPreviewInvoiceNo = QStringLiteral("BL.260917.305.3.00001");
inline const QString kTestInvoiceNo = QStringLiteral("IN THU");

// The fixed sample items of the preview and the test print.
QList<PrintItem> sampleItems();
// The bill values of the selected table, with `invoiceNo` as its number.
QHash<QString, QString> values(const SellingState& s, const QString& invoiceNo);
// Prints `billTemplate` (edited, not saved) on the bill printer with the sample items; says how it
// went.
QCoro::Task<> testPrint(SellingState& s, BillTemplate billTemplate);
// Stores and shares `billTemplate` and makes it the template the screen prints with.
QCoro::Task<> save(SellingState& s, StoreDocuments* storeDocuments, BillTemplate billTemplate);

} // namespace bill_designer
} // namespace kivora
