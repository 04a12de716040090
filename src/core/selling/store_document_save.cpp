#include "store_document_save.h"

#include "api/readable_error.h"
#include "db/app_db.h"
#include "selling_state.h"
#include "sync/store_documents.h"

namespace kivora {

QCoro::Task<std::optional<QString>>
saveStoreDocument(SellingState& s, StoreDocuments* storeDocuments, QString key, QString json) {
    // Read before the wait: the selling state may be gone when the store answers.
    const QString address = s.serverAddress;
    AppDb& db = s.db();
    try {
        if (storeDocuments)
            co_await storeDocuments->saveAndPush(key, json);
        else
            co_await db.setSetting(key, json);
    } catch (...) {
        co_return readableError(std::current_exception(), address).message;
    }
    co_return std::nullopt;
}

} // namespace kivora
