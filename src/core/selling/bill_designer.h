#pragma once

#include "printing/print_layout.h"
#include "printing/bill_template.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

namespace kivora {

class CauHinhQuan;
class SellingState;

// What the bill template designer needs from the selling screen: the selected table's bill
// values for the preview, the test print of a template being edited, and saving the result.
namespace bill_designer {

inline const QString kPreviewInvoiceNo = QStringLiteral("BL.260917.305.3.00001");
inline const QString kTestInvoiceNo = QStringLiteral("IN THU");

// The fixed sample items of the preview and the test print.
QList<MonIn> sampleItems();
// The bill values of the selected table, with `invoiceNo` as its number.
QHash<QString, QString> values(const SellingState& s, const QString& invoiceNo);
// Prints `mau` (edited, not saved) on the bill printer with the sample items; says how it went.
QCoro::Task<> testPrint(SellingState& s, MauHoaDon mau);
// Stores and shares `mau` and makes it the template the screen prints with.
QCoro::Task<> save(SellingState& s, CauHinhQuan* cauHinh, MauHoaDon mau);

} // namespace bill_designer
} // namespace kivora
