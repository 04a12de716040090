/*
 * Orders Windows port names by their number and extracts them from the output of the registry
 * query, one line at a time.
 */
#include "serial_ports.h"

#include <QRegularExpression>
#include <algorithm>

namespace kivora {

void sortSerialPorts(QStringList& ports) {
    // The text after the first three characters is read as a number, so "COM10" gives 10. A name
    // without one counts as 0 and sorts before every numbered port.
    const auto number = [](const QString& p) {
        bool ok = false;
        const int n = p.mid(3).toInt(&ok);
        return ok ? n : 0;
    };
    std::stable_sort(ports.begin(), ports.end(),
                     [&](const QString& a, const QString& b) { return number(a) < number(b); });
}

QStringList parseSerialRegQuery(const QString& output) {
    // Takes the COM name that ends a line; for example, the last column of "Serial0    REG_SZ
    // COM3" gives COM3.
    static const QRegularExpression com(QStringLiteral("(COM\\d+)\\s*$"));
    QStringList ports;
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        const auto m = com.match(line.trimmed());
        if (m.hasMatch())
            ports.append(m.captured(1));
    }
    sortSerialPorts(ports);
    return ports;
}

} // namespace kivora
