// The store documents edited on the admin web: table map, favourite groups, bill template and
// store settings. Whatever the text, reading never fails, what is read is usable by the
// screens, and writing it out reads back the same.
#include "fuzz_support.h"

#include "printing/bill_template.h"
#include "selling/favourites.h"
#include "selling/table_map.h"
#include "sync/store_settings.h"

using namespace kivora;

namespace {

// Reads the table map from any text and checks that it is usable: a table count within range, one
// tab per area plus one more, no tab listing more tables than exist, and a round trip through
// toJson that compares equal.
void tableMap(const QString& text) {
    const TableMap m = TableMap::fromJson(text);
    FUZZ_CHECK(m.tableCount >= 1 && m.tableCount <= TableMap::kMaxTables);
    const QStringList tabs = m.tabNames();
    FUZZ_CHECK(tabs.size() == m.areas.size() + 1);
    for (int i = 0; i < tabs.size(); ++i)
        FUZZ_CHECK(m.tablesOfTab(i).size() <= m.tableCount);
    // The result is unused; the call is made only so that any crash or hang inside it is reached.
    m.tablesWithoutArea();
    FUZZ_CHECK(TableMap::fromJson(m.toJson()) == m);
}

void favourites(const QString& text) {
    const Favourites f = Favourites::fromJson(text);
    // removeDuplicates returns how many entries it dropped, so zero means no group lists the same
    // item twice.
    for (const FavouriteGroup& g : f.groups)
        FUZZ_CHECK(QStringList(g.itemIds).removeDuplicates() == 0);
    f.itemCount();
    FUZZ_CHECK(Favourites::fromJson(f.toJson()) == f);
}

void billTemplate(const QString& text) {
    const BillTemplate m = BillTemplate::fromJson(text);
    // The feed stays between 0 and 10 lines, whatever number the text holds.
    FUZZ_CHECK(m.feedLines >= 0 && m.feedLines <= 10);
    FUZZ_CHECK(BillTemplate::fromJson(m.toJson()) == m);
}

void storeSettings(const QString& text) {
    const StoreSettings s = StoreSettings::fromJson(text);
    // Every getter the selling rules read.
    s.vatOn();
    s.vatValue();
    s.currency();
    FUZZ_CHECK(s.paper() == QLatin1String("K58") || s.paper() == QLatin1String("K80"));
    s.changeMinutes();
    s.invoiceCopies();
    s.kitchenCopies();
    s.changePasswordHash();
    // Two kitchen flags, two manager flags and three ages make twelve calls; the last age, 2^40
    // minutes, is a huge value.
    for (bool kitchen : {false, true})
        for (bool manager : {false, true})
            for (qint64 minutes : {qint64(0), qint64(5), qint64(1) << 40}) {
                const auto why = s.reductionBlocker(kitchen, manager, minutes);
                FUZZ_CHECK(!why || *why == QLatin1String("permission") ||
                           *why == QLatin1String("kitchen") || *why == QLatin1String("time_limit"));
            }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const QString text = QString::fromUtf8(fuzz::bytes(data + 1, size - 1));
    // The first byte picks the document and the rest is its text; for example, byte 7 gives 7 % 4
    // = 3, the store settings.
    switch (data[0] % 4) {
    case 0:
        tableMap(text);
        break;
    case 1:
        favourites(text);
        break;
    case 2:
        billTemplate(text);
        break;
    default:
        storeSettings(text);
        break;
    }
    return 0;
}
