#include "table_layout.h"

#include "prompt_port.h"
#include "selling_state.h"
#include "store_document_save.h"
#include "table_book.h"

#include <algorithm>

namespace kivora {

QList<qint64> tablesInUse(const TableBook& book) {
    QList<qint64> out;
    for (auto it = book.orders.cbegin(); it != book.orders.cend(); ++it)
        if (it.value().isOpen())
            out.append(it.key());
    std::sort(out.begin(), out.end());
    return out;
}

QCoro::Task<bool> saveTableMap(SellingState& s, StoreDocuments* storeDocuments, TableMap& shown,
                               TableMap edited) {
    const auto alive = s.alive();
    if (const auto refusal = layoutSaveRefusal(tablesInUse(s.book), edited.tableCount)) {
        co_await s.port().info(QStringLiteral("Layout not saved"), *refusal);
        co_return false;
    }
    const TableMap before = shown;
    const qint64 current = s.current();
    shown = edited;
    // The current table is free (a table in use is never outside): the screen moves to table 1
    // rather than keep selling on a table the map no longer shows.
    if (current > edited.tableCount)
        s.select(1);
    Q_EMIT s.redraw();
    const QString key = QStringLiteral("so_do_ban");
    const auto failure = co_await saveStoreDocument(s, storeDocuments, key, edited.toJson());
    if (alive.expired())
        co_return !failure;
    if (failure) {
        // Not stored: the till would come back with the old layout, so it keeps it now.
        shown = before;
        if (current > edited.tableCount)
            s.select(current);
        Q_EMIT s.redraw();
        s.port().snack(QStringLiteral("Layout not saved: ") + *failure);
        co_return false;
    }
    s.port().snack(QStringLiteral("Layout saved: %1 tables · %2 areas")
                       .arg(edited.tableCount)
                       .arg(edited.areas.size()));
    co_return true;
}

} // namespace kivora
