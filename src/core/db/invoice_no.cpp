/*
 * Builds the invoice-number prefix from the kind, the local date and the franchise and till
 * numbers.
 */
#include "invoice_no.h"

namespace kivora {

QString invoicePrefix(const QString& kind, const QDateTime& time, std::optional<qint64> franchiseId,
                      std::optional<qint64> posNo) {
    // toLocalTime makes the date part the till's own calendar day, whatever time zone `time`
    // carries.
    return kind.toUpper() + QLatin1Char('.') +
           time.toLocalTime().toString(QStringLiteral("yyMMdd")) + QLatin1Char('.') +
           QString::number(franchiseId.value_or(0)) + QLatin1Char('.') +
           QString::number(posNo.value_or(0)) + QLatin1Char('.');
}

} // namespace kivora
