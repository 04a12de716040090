/*
 * Builds the selling screen's product catalogue and searches it. loadReal reads products and
 * variations on the database worker, groups live variations into name-sorted category tabs and
 * computes the lower-cased search keys there too. setCategories installs the tabs, and
 * applyFavourites puts tabs for the favourite groups in front. m_tabs and m_keys are kept parallel
 * tab by tab and row by row, and m_generation moves on each change, so the cached last search is
 * not reused across changes. ProductPick hands out results as tab and row indices into a shared
 * copy of the tabs.
 */
#include "catalogue.h"

#include "db/app_db.h"
#include "platform/diagnostics.h"
#include "shell/session.h"
#include "sync/product_pictures.h"

#include <QDir>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <utility>

namespace kivora {

namespace {

// The product-level columns of one products row, looked up by product id for each of its
// variations.
struct ProductRow {
    std::optional<QString> name;
    std::optional<QString> category;
    std::optional<QString> image;
    // The picture's path, made once and shared by the product's variations.
    std::optional<QString> picture;
    // Set once the picture path has been tried, so a product whose image name cleanName rejects is
    // not tried again for every variation.
    bool pictureMade = false;
};

bool byName(const Prod& a, const Prod& b) {
    return a.name < b.name;
}

// Runs on the database worker: reads both tables and groups the live variations by category.
struct ReadCatalogue {
    QList<Catalogue::Tab> tabs;
    // keys[t][r] is the search key of row r of tabs[t].
    QList<QStringList> keys;
};

QList<Catalogue::Tab> readCatalogue(Connection& c, const std::optional<QString>& imageFolder) {
    QHash<QString, ProductRow> products;
    {
        // Products are read first into a hash, so each variation finds its product in one lookup.
        Query q = c.prepare("SELECT product_id, name, category_name, image FROM products");
        while (q->step())
            products.insert(q->text(0),
                            {q->optText(1), q->optText(2), q->optText(3), std::nullopt, false});
    }
    QHash<QString, QList<Prod>> byCategory;
    Query q = c.prepare("SELECT variation_id, product_id, name, sell_price, deleted_at "
                        "FROM variations ORDER BY rowid");
    while (q->step()) {
        const auto deleted = q->optText(4);
        // A null or empty deleted_at means live; any other text hides the variation.
        if (deleted && !deleted->isEmpty())
            continue;
        Prod p;
        p.variationId = q->text(0);
        p.price = q->real(3);
        // The variations of a product share its id, name and picture path instead of holding
        // copies: 40,000 rows at rest in the till all day.
        const QString productId = q->text(1);
        const auto found = products.find(productId);
        ProductRow* product = found == products.end() ? nullptr : &*found;
        // found.key() is the hash's own string, so the variations share its data; a variation
        // whose product is missing keeps its own product id.
        p.productId = product ? found.key() : productId;
        if (product && product->name)
            p.name = *product->name;
        else
            p.name = q->optText(2).value_or(QStringLiteral("SP"));
        // A missing or empty category puts the variation in "Other".
        p.category = product && product->category && !product->category->isEmpty()
                         ? *product->category
                         : QStringLiteral("Other");
        if (product && product->image && imageFolder) {
            // std::exchange returns the old flag, so only the first variation of a product builds
            // the path. Later ones copy product->picture, which stays empty when cleanName gave
            // nothing.
            if (!std::exchange(product->pictureMade, true))
                if (const auto clean = ProductPictures::cleanName(*product->image))
                    product->picture = QDir(*imageFolder).filePath(*clean);
            p.image = product->picture;
        }
        byCategory[p.category].append(std::move(p));
    }
    // Tabs come out in sorted category order. The stable sort within a tab keeps rowid order for
    // equal names.
    QStringList names = byCategory.keys();
    std::sort(names.begin(), names.end());
    QList<Catalogue::Tab> tabs;
    tabs.reserve(names.size());
    for (const QString& name : names) {
        // take moves each list out of the hash instead of copying it, and squeeze drops spare
        // capacity since the lists stay in memory.
        QList<Prod> list = byCategory.take(name);
        std::stable_sort(list.begin(), list.end(), byName);
        list.squeeze();
        tabs.append({name, std::move(list)});
    }
    return tabs;
}

} // namespace

QCoro::Task<> Catalogue::loadReal(AppDb& db, const Session& session, ProductPictures* images) {
    // The watch is taken before the await; if the catalogue goes away during the read, the result
    // is dropped.
    const auto alive = m_life.watch();
    try {
        std::optional<QString> folder;
        // Without an image service or either session id there is no folder, and no variation gets
        // a picture path.
        if (images && session.businessId() && session.franchiseId())
            folder = images->openFolder(*session.businessId(), *session.franchiseId());
        // The search keys are made on the worker too: lower-casing 40,000 names is a frame.
        auto read = co_await db.run([folder](Connection& c) {
            ReadCatalogue r{readCatalogue(c, folder), {}};
            r.keys = keysOf(r.tabs);
            return r;
        });
        if (alive.expired())
            co_return;
        setCategories(std::move(read.tabs), std::move(read.keys));
    } catch (...) {
        qCWarning(lcSelling).noquote() << "Catalogue::loadReal:" << currentError();
        // The previous catalogue stays; the next load may succeed.
        if (alive.expired())
            co_return;
    }
    // Reached after a success and after a caught failure alike, but not once the catalogue has
    // expired.
    m_loading = false;
}

QList<QStringList> Catalogue::keysOf(const QList<Tab>& tabs) {
    QList<QStringList> keys;
    keys.reserve(tabs.size());
    for (const Tab& t : tabs) {
        QStringList names;
        names.reserve(t.second.size());
        // A tab is sorted by name, so the variations of one product are neighbours and
        // share one key.
        const QString* previous = nullptr;
        for (const Prod& p : t.second) {
            // Example: names "Coffee", "Tea", "Tea" give keys "coffee", "tea" and a copy of that
            // "tea" string rather than a second lower-casing.
            names.append(previous && *previous == p.name ? names.last() : p.name.toLower());
            previous = &p.name;
        }
        keys.append(std::move(names));
    }
    return keys;
}

void Catalogue::setCategories(QList<Tab> categories, QList<QStringList> keys) {
    // The new tabs hold no favourite groups yet; the second increment comes from applyFavourites.
    ++m_generation;
    m_tabs = std::move(categories);
    // Keys are taken only when there is one list per tab; otherwise they are recomputed, so
    // callers may pass none.
    m_keys = keys.size() == m_tabs.size() ? std::move(keys) : keysOf(m_tabs);
    m_categories.clear();
    for (const Tab& t : std::as_const(m_tabs))
        m_categories.append(t.first);
    m_categoryTabs = m_categories;
    // The new tabs hold no favourite tabs, so the old names are cleared. Otherwise applyFavourites
    // would drop a real category that happens to share an old favourite tab's name.
    m_favouriteTabs.clear();
    applyFavourites(m_favourites);
}

void Catalogue::applyFavourites(const Favourites& stored) {
    ++m_generation;
    m_favourites = stored;
    const QSet<QString> previous(m_favouriteTabs.cbegin(), m_favouriteTabs.cend());
    // The favourite tabs are in front: dropping them drops as many key lists.
    const qsizetype before = m_tabs.size();
    // Removes the tabs the last call put in front. The same count of key lists goes from the
    // front, keeping m_keys parallel.
    m_tabs.removeIf([&](const Tab& t) { return previous.contains(t.first); });
    m_keys.remove(0, std::min(before - m_tabs.size(), m_keys.size()));
    // Without favourites the tabs are the categories again (not an empty bar until the
    // next catalogue load).
    m_categoryTabs = m_categories;
    m_favouriteTabs.clear();

    QList<Tab> favourites;
    for (const FavouriteGroup& group : stored.groups) {
        if (group.itemIds.isEmpty())
            continue;
        const QSet<QString> ids(group.itemIds.cbegin(), group.itemIds.cend());
        QList<Prod> found;
        // Only category tabs remain at this point, so each matching variation is found once per
        // group.
        for (const Tab& t : std::as_const(m_tabs))
            for (const Prod& p : t.second)
                if (ids.contains(p.variationId))
                    found.append(p);
        // A group with no ids, or none still in the catalogue, gets no tab.
        if (found.isEmpty())
            continue;
        std::stable_sort(found.begin(), found.end(), byName);
        const QString name =
            m_categoryTabs.contains(group.name) ? QStringLiteral("★ ") + group.name : group.name;
        // Two groups of one name share a tab, as a map keyed by name would: the later wins.
        const auto same = std::find_if(favourites.begin(), favourites.end(),
                                       [&](const Tab& t) { return t.first == name; });
        if (same != favourites.end()) {
            same->second = std::move(found);
            continue;
        }
        favourites.append({name, std::move(found)});
        m_favouriteTabs.append(name);
    }
    if (favourites.isEmpty())
        return;
    // The favourite keys are prepended like their tabs to keep the two lists parallel.
    m_keys = keysOf(favourites) + m_keys; // favourite groups are small
    m_tabs = favourites + m_tabs;
    // With any favourite tab present, the bar offers only the favourite tabs; the categories stay
    // reachable through the search.
    m_categoryTabs = m_favouriteTabs;
}

qsizetype Catalogue::productCount() const {
    qsizetype n = 0;
    for (const Tab& t : m_tabs)
        n += t.second.size();
    return n;
}

int Catalogue::find(const QString& tab) const {
    for (int i = 0; i < m_tabs.size(); ++i)
        if (m_tabs[i].first == tab)
            return i;
    // -1 when no tab has that name.
    return -1;
}

ProductPick Catalogue::gridPick(const QString& search, int tabIndex) const {
    if (!search.isEmpty())
        return listedPick(search);
    ProductPick pick;
    if (m_categoryTabs.isEmpty())
        return pick;
    // Example: with 3 tabs, index 7 picks tab 2 and -1 picks tab 0.
    const int i = std::clamp(tabIndex, 0, int(m_categoryTabs.size()) - 1);
    pick.m_whole = find(m_categoryTabs[i]);
    // A name not found leaves m_whole at -1 with no hits, so the pick is empty.
    if (pick.m_whole >= 0)
        pick.m_tabs = m_tabs;
    return pick;
}

ProductPick Catalogue::listedPick(const QString& search) const {
    ProductPick pick;
    pick.m_tabs = m_tabs;
    if (search.isEmpty()) {
        // With no search every row of every tab is listed, favourite tabs included, so a pinned
        // product shows once per tab holding it.
        for (qint32 t = 0; t < qint32(m_keys.size()); ++t)
            for (qint32 row = 0; row < qint32(m_keys[t].size()); ++row)
                pick.m_hits.append({t, row});
        return pick;
    }
    // Typing narrows: every name holding the new text holds the previous one, so only the
    // previous hits are looked at again.
    if (m_last.generation == m_generation && !m_last.text.isEmpty() &&
        search.contains(m_last.text)) {
        for (const ProductPick::Hit h : std::as_const(m_last.hits))
            if (m_keys[h.tab][h.row].contains(search))
                pick.m_hits.append(h);
    } else {
        for (qint32 t = 0; t < qint32(m_keys.size()); ++t) {
            const QStringList& keys = m_keys[t];
            for (qint32 row = 0; row < qint32(keys.size()); ++row)
                if (keys[row].contains(search))
                    pick.m_hits.append({t, row});
        }
    }
    // Stored after either scan; the member is mutable because this is a const query.
    m_last = {m_generation, search, pick.m_hits};
    return pick;
}

qsizetype ProductPick::size() const {
    // The size of the whole tab, or the number of hits.
    return m_whole >= 0 ? m_tabs[m_whole].second.size() : m_hits.size();
}

const Prod& ProductPick::at(qsizetype i) const {
    if (m_whole >= 0)
        return m_tabs[m_whole].second[i];
    // `i` must be below size().
    const Hit h = m_hits[i];
    return m_tabs[h.tab].second[h.row];
}

QList<Prod> ProductPick::toList() const {
    if (m_whole >= 0)
        return m_tabs[m_whole].second;
    QList<Prod> out;
    out.reserve(m_hits.size());
    for (const Hit h : m_hits)
        out.append(m_tabs[h.tab].second[h.row]);
    return out;
}

} // namespace kivora
