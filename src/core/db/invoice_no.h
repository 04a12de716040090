#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace kivora {

// The numbering prefix: kind in capitals, date (yyMMdd), franchise and till number (0 when
// absent), each followed by ".". Example: BL.250314.3.2.
QString invoicePrefix(const QString& kind, const QDateTime& time, std::optional<qint64> franchiseId,
                      std::optional<qint64> posNo);

} // namespace kivora
