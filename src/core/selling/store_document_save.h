#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

namespace kivora {

class StoreDocuments;
class SellingState;

// Stores an edited store document (table map, favourite groups, bill template): through the
// store configuration, which also offers it to the other tills, or in the local settings when
// the till has none. Nothing when it is stored, else why not, in the staff's words; the caller
// puts back what it showed, since the till would come back without the edit.
QCoro::Task<std::optional<QString>>
saveStoreDocument(SellingState& s, StoreDocuments* storeDocuments, QString key, QString json);

} // namespace kivora
