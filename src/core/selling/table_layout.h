#pragma once

#include "table_map.h"

#include <QCoroTask>
#include <QList>

namespace kivora {

class StoreDocuments;
class SellingState;
struct TableBook;

// Tables in use: with lines, or opened and waiting for their first line. Ascending.
QList<qint64> tablesInUse(const TableBook& book);

// The save step of the table layout editor. Refuses ("Layout not saved") when a table in use
// would fall outside the new count, leaving `shown` unchanged; otherwise `shown` becomes the
// edited map at once, which is stored and pushed to the store's other tills, and the screen
// says "Layout saved: …". True when saved.
QCoro::Task<bool> saveTableMap(SellingState& s, StoreDocuments* storeDocuments, TableMap& shown,
                               TableMap edited);

} // namespace kivora
