#pragma once

#include <QChar>
#include <QString>

namespace printer {

// The printer's character tables: ESC t picks the upper half, ESC R a national variant of a
// few ASCII positions.
bool hasCodePage(int number);
QString codePageName(int number);
bool hasInternationalSet(int number);
QChar decodeByte(quint8 byte, int codePage, int internationalSet);

} // namespace printer
