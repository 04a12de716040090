/*
 * Builds the favourites editor's product list from the catalogue, words the confirmation after a
 * save, and saves edited favourites ahead of the store: the new groups go into `current` and the
 * catalogue's tabs and are redrawn before the document is written, and are put back if the write
 * fails.
 */
#include "favourites_editing.h"

#include "catalogue.h"
#include "prompt_port.h"
#include "selling_state.h"
#include "store_document_save.h"

#include <algorithm>

namespace kivora {

QList<FavouriteCandidate> favouriteCandidates(const Catalogue& catalogue) {
    QList<FavouriteCandidate> out;
    // Only tabs whose name is among the catalogue's categories are taken; any other tab is
    // skipped.
    for (const Catalogue::Tab& t : catalogue.tabs())
        if (catalogue.categories().contains(t.first))
            for (const Prod& p : t.second)
                out.append({p.price, p.variationId, t.first, p.name});
    // The stable sort keeps tab order among products with equal names, such as two "Latte" items
    // from different categories.
    std::stable_sort(
        out.begin(), out.end(),
        [](const FavouriteCandidate& a, const FavouriteCandidate& b) { return a.name < b.name; });
    return out;
}

QString favouritesSavedText(const Favourites& favourites) {
    if (favourites.groups.isEmpty())
        return QStringLiteral("All groups removed");
    return QStringLiteral("%1 group(s) · %2 item(s) pinned")
        .arg(favourites.groups.size())
        .arg(favourites.itemCount());
}

QCoro::Task<bool> saveFavourites(SellingState& s, StoreDocuments* storeDocuments,
                                 Favourites& current, Catalogue& catalogue, Favourites edited) {
    const auto alive = s.alive();
    const QString key = QStringLiteral("mon_yeu_thich");
    // Kept so that a failed write can put the product bar back to what it was.
    const Favourites before = current;
    current = edited;
    catalogue.applyFavourites(current);
    Q_EMIT s.redraw();
    const auto failure = co_await saveStoreDocument(s, storeDocuments, key, edited.toJson());
    // Once the selling state is gone, `current`, the catalogue and the port are left alone; only
    // the outcome is returned.
    if (alive.expired())
        co_return !failure;
    if (failure) {
        // Not stored: the till would come back with the old groups, so it keeps them now.
        current = before;
        catalogue.applyFavourites(current);
        Q_EMIT s.redraw();
        s.port().snack(QStringLiteral("Favourites not saved: ") + *failure);
        co_return false;
    }
    // `edited` equals `current` at this point, so the counts describe what is now shown.
    s.port().snack(favouritesSavedText(edited));
    co_return true;
}

} // namespace kivora
