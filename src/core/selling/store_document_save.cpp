#include "store_document_save.h"

#include "api/readable_error.h"
#include "db/app_db.h"
#include "selling_state.h"
#include "sync/store_documents.h"

namespace kivora {

QCoro::Task<std::optional<QString>> luuTaiLieuQuan(SellingState& s, CauHinhQuan* cauHinh,
                                                   QString key, QString json) {
    // Read before the wait: the selling state may be gone when the store answers.
    const QString address = s.serverAddress;
    AppDb& db = s.db();
    try {
        if (cauHinh)
            co_await cauHinh->luuVaDay(key, json);
        else
            co_await db.setSetting(key, json);
    } catch (...) {
        co_return loiDeHieu(std::current_exception(), address).message;
    }
    co_return std::nullopt;
}

} // namespace kivora
