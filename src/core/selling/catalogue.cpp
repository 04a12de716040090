#include "catalogue.h"

#include "db/app_db.h"
#include "platform/diagnostics.h"
#include "shell/session.h"
#include "sync/anh_mon.h"

#include <QDir>
#include <QHash>
#include <QSet>
#include <algorithm>

namespace kivora {

namespace {

struct ProductRow {
    std::optional<QString> name;
    std::optional<QString> category;
    std::optional<QString> image;
};

bool byName(const Prod& a, const Prod& b) {
    return a.name < b.name;
}

// Runs on the database worker: reads both tables and groups the live variations by category.
QList<Catalogue::Tab> readCatalogue(Connection& c, const std::optional<QString>& imageFolder) {
    QHash<QString, ProductRow> products;
    {
        Query q = c.prepare("SELECT product_id, name, category_name, image FROM products");
        while (q->step())
            products.insert(q->text(0), {q->optText(1), q->optText(2), q->optText(3)});
    }
    QHash<QString, QList<Prod>> byCategory;
    Query q = c.prepare("SELECT variation_id, product_id, name, sell_price, deleted_at "
                        "FROM variations ORDER BY rowid");
    while (q->step()) {
        const auto deleted = q->optText(4);
        if (deleted && !deleted->isEmpty())
            continue;
        Prod p;
        p.variationId = q->text(0);
        p.productId = q->text(1);
        p.price = q->real(3);
        const auto found = products.constFind(p.productId);
        const ProductRow* product = found == products.cend() ? nullptr : &*found;
        if (product && product->name)
            p.name = *product->name;
        else
            p.name = q->optText(2).value_or(QStringLiteral("SP"));
        p.category = product && product->category && !product->category->isEmpty()
                         ? *product->category
                         : QStringLiteral("Other");
        if (product && product->image && imageFolder)
            if (const auto clean = AnhMon::tenSach(*product->image))
                p.image = QDir(*imageFolder).filePath(*clean);
        byCategory[p.category].append(std::move(p));
    }
    QStringList names = byCategory.keys();
    std::sort(names.begin(), names.end());
    QList<Catalogue::Tab> tabs;
    tabs.reserve(names.size());
    for (const QString& name : names) {
        QList<Prod> list = byCategory.take(name);
        std::stable_sort(list.begin(), list.end(), byName);
        tabs.append({name, std::move(list)});
    }
    return tabs;
}

} // namespace

QCoro::Task<> Catalogue::loadReal(AppDb& db, const Session& session, AnhMon* images) {
    const auto alive = m_life.watch();
    try {
        std::optional<QString> folder;
        if (images && session.businessId() && session.franchiseId())
            folder = images->mo(*session.businessId(), *session.franchiseId());
        auto categories =
            co_await db.run([folder](Connection& c) { return readCatalogue(c, folder); });
        if (alive.expired())
            co_return;
        setCategories(std::move(categories));
    } catch (...) {
        qCWarning(lcSelling).noquote() << "Catalogue::loadReal:" << currentError();
        // The previous catalogue stays; the next load may succeed.
        if (alive.expired())
            co_return;
    }
    m_loading = false;
}

void Catalogue::setCategories(QList<Tab> categories) {
    ++m_generation;
    m_tabs = std::move(categories);
    m_categories.clear();
    for (const Tab& t : std::as_const(m_tabs))
        m_categories.append(t.first);
    m_categoryTabs = m_categories;
    m_favouriteTabs.clear();
    apDungYeuThich(m_groups);
}

void Catalogue::apDungYeuThich(const NhomYeuThich& groups) {
    ++m_generation;
    m_groups = groups;
    const QSet<QString> previous(m_favouriteTabs.cbegin(), m_favouriteTabs.cend());
    m_tabs.removeIf([&](const Tab& t) { return previous.contains(t.first); });
    // Without favourites the tabs are the categories again (not an empty bar until the
    // next catalogue load).
    m_categoryTabs = m_categories;
    m_favouriteTabs.clear();

    QList<Tab> favourites;
    for (const NhomMon& group : groups.nhom) {
        if (group.mon.isEmpty())
            continue;
        const QSet<QString> ids(group.mon.cbegin(), group.mon.cend());
        QList<Prod> found;
        for (const Tab& t : std::as_const(m_tabs))
            for (const Prod& p : t.second)
                if (ids.contains(p.variationId))
                    found.append(p);
        if (found.isEmpty())
            continue;
        std::stable_sort(found.begin(), found.end(), byName);
        const QString name =
            m_categoryTabs.contains(group.ten) ? QStringLiteral("★ ") + group.ten : group.ten;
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
    m_tabs = favourites + m_tabs;
    m_categoryTabs = m_favouriteTabs;
}

qsizetype Catalogue::productCount() const {
    qsizetype n = 0;
    for (const Tab& t : m_tabs)
        n += t.second.size();
    return n;
}

const QList<Prod>* Catalogue::find(const QString& tab) const {
    for (const Tab& t : m_tabs)
        if (t.first == tab)
            return &t.second;
    return nullptr;
}

QList<Prod> Catalogue::grid(const QString& search, int tabIndex) const {
    if (!search.isEmpty())
        return listed(search);
    if (m_categoryTabs.isEmpty())
        return {};
    const int i = std::clamp(tabIndex, 0, int(m_categoryTabs.size()) - 1);
    const QList<Prod>* list = find(m_categoryTabs[i]);
    return list ? *list : QList<Prod>();
}

QList<Prod> Catalogue::listed(const QString& search) const {
    QList<Prod> out;
    for (const Tab& t : m_tabs)
        for (const Prod& p : t.second)
            if (search.isEmpty() || p.name.toLower().contains(search))
                out.append(p);
    return out;
}

} // namespace kivora
