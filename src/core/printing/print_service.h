#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>

namespace kivora {

struct PrintJob {
    QByteArray bytes;
    QString ip;
    QString name;
    int port = 9100;
};

struct PrintResult {
    QString name;
    std::optional<QString> error;
};

// Delivers finished documents to network printers over raw TCP. Never throws: a failure comes
// back as a one-line reason.
class PrintService {
public:
    static constexpr int kConnectTimeoutMs = 4000;
    // A printer that accepts but never takes the bytes is given up on after this long.
    static constexpr int kFlushTimeoutMs = 10000;

    static QCoro::Task<std::optional<QString>> send(QString host, int port, QByteArray bytes);
    // All jobs at once; results in job order.
    static QCoro::Task<QList<PrintResult>> sendMany(QList<PrintJob> jobs);
};

} // namespace kivora
