#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

namespace printer {

// Where one command starting with ESC, GS, FS or DLE ends. The decoder and the connection's
// status answerer both walk the stream with it, so they always agree on which bytes are
// parameters and which are text.
struct Framing {
    enum Kind {
        Complete,  // `length` bytes make the whole command
        Truncated, // the job ends inside the command; `length` is what it needs (-1: unbounded)
        Unknown,   // not a command the printer knows: skip `length` bytes (prefix and code)
    };
    Kind kind = Unknown;
    qint64 length = 0;
};

bool isCommandPrefix(quint8 b);
Framing frame(QByteArrayView job, qsizetype at);

// The status queries (DLE EOT n) among the bytes that came in since `scanned`, whose n this
// returns in order. `scanned` moves past every whole command; a command still arriving is
// looked at again when more bytes are in. The same bytes inside an image or a code's data are
// parameters, not queries.
QList<int> statusQueries(QByteArrayView job, qsizetype& scanned);

// "ESC *", "GS ( k", "DLE EOT": the command at `at` as the command reference names it.
QString commandName(QByteArrayView job, qsizetype at);

} // namespace printer
