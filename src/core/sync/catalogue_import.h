#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QStringList>

namespace kivora {

class Connection;

struct CatalogueImport {
    int products = 0;           // product rows received
    int variations = 0;         // variation rows received
    int customers = 0;          // customer rows received
    QStringList wantedPictures; // trimmed, non-empty image names in order
};

struct CatalogueAnswerImport {
    CatalogueImport rows;
    // The answer's meta.server_time: the watermark of the next pull (undefined: none given).
    QJsonValue serverTime = QJsonValue(QJsonValue::Undefined);
};

// Reads the catalogue answer (the whole envelope, as the server sent it) and writes it into
// the local tables, one statement per row in the order received, grouped into transactions
// of at most `chunk` rows so a large download is not one disk commit per row. An answer that
// is not JSON, or not a successful envelope with a data object, throws before anything is
// written, as every other answer does; a row the tables refuse throws and keeps the chunks
// already committed. Runs on the database worker.
CatalogueAnswerImport importCatalogueAnswer(Connection& c, const QByteArray& body, int chunk);

} // namespace kivora
