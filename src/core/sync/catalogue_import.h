#pragma once

#include <QJsonObject>
#include <QStringList>

namespace kivora {

class Connection;

struct CatalogueImport {
    int products = 0;           // product rows received
    int variations = 0;         // variation rows received
    int customers = 0;          // customer rows received
    QStringList wantedPictures; // trimmed, non-empty image names in order
};

// Writes the catalogue answer into the local tables, one statement per row in the order
// received, grouped into transactions of at most `chunk` rows so a large download is not one
// disk commit per row. A failure keeps the chunks already committed and throws.
// Runs on the database worker.
CatalogueImport importCatalogue(Connection& c, const QJsonObject& data, int chunk);

} // namespace kivora
