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

void tableMap(const QString& text) {
    const SoDoBan m = SoDoBan::tuJson(text);
    FUZZ_CHECK(m.soBan >= 1 && m.soBan <= SoDoBan::kMaxTables);
    const QStringList tabs = m.tenTab();
    FUZZ_CHECK(tabs.size() == m.khu.size() + 1);
    for (int i = 0; i < tabs.size(); ++i)
        FUZZ_CHECK(m.banCuaTab(i).size() <= m.soBan);
    m.banChuaCoKhu();
    FUZZ_CHECK(SoDoBan::tuJson(m.sangJson()) == m);
}

void favourites(const QString& text) {
    const NhomYeuThich f = NhomYeuThich::tuJson(text);
    for (const NhomMon& g : f.nhom)
        FUZZ_CHECK(QStringList(g.mon).removeDuplicates() == 0);
    f.tongMon();
    FUZZ_CHECK(NhomYeuThich::tuJson(f.sangJson()) == f);
}

void billTemplate(const QString& text) {
    const MauHoaDon m = MauHoaDon::tuJson(text);
    FUZZ_CHECK(m.dongCuoi >= 0 && m.dongCuoi <= 10);
    FUZZ_CHECK(MauHoaDon::tuJson(m.sangJson()) == m);
}

void storeSettings(const QString& text) {
    const CaiDatQuan s = CaiDatQuan::tuJson(text);
    // Every getter the selling rules read.
    s.coVat();
    s.vatValue();
    s.tienTe();
    FUZZ_CHECK(s.khoGiay() == QLatin1String("K58") || s.khoGiay() == QLatin1String("K80"));
    s.phutDuocSua();
    s.soBanHoaDon();
    s.soBanBep();
    s.bamMatKhauSuaDon();
    for (bool kitchen : {false, true})
        for (bool manager : {false, true})
            for (qint64 minutes : {qint64(0), qint64(5), qint64(1) << 40}) {
                const auto why = s.vuongMacKhiBotDon(kitchen, manager, minutes);
                FUZZ_CHECK(!why || *why == QLatin1String("quyen") || *why == QLatin1String("bep") ||
                           *why == QLatin1String("han"));
            }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const QString text = QString::fromUtf8(fuzz::bytes(data + 1, size - 1));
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
