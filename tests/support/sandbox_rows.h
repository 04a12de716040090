#pragma once

#include "db/sqlite.h"

#include <QList>
#include <QStringList>

namespace kivora::test {

// Reads the sandbox's own database (what the server holds): the first eight columns of each
// row as text, NULL as an empty text.
inline QList<QStringList> serverRows(const QString& dataDir, const char* sql) {
    auto c = Connection::open(dataDir + "/sandbox.sqlite", true);
    QList<QStringList> rows;
    Query q = c->prepare(sql);
    while (q->step()) {
        QStringList row;
        for (int i = 0; i < 8; ++i)
            row << (q->isNull(i) ? QString() : q->text(i));
        rows << row;
    }
    return rows;
}

} // namespace kivora::test
