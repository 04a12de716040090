#pragma once

#include "favourites.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace kivora {

class Catalogue;
class StoreDocuments;
class SellingState;

// The products offered to the favourites editor: every sellable item of the real catalogue
// categories (the favourite tabs themselves left out), sorted by name.
QList<FavouriteCandidate> favouriteCandidates(const Catalogue& catalogue);
// "2 group(s) · 5 item(s) pinned", or "All groups removed".
QString favouritesSavedText(const Favourites& favourites);

// Saves edited favourites: shown at once on the product bar (`current` and the catalogue's
// tabs), stored and pushed to the store's other tills. A document that cannot be stored is
// not shown either. True when saved.
QCoro::Task<bool> saveFavourites(SellingState& s, StoreDocuments* storeDocuments,
                                 Favourites& current, Catalogue& catalogue, Favourites edited);

} // namespace kivora
