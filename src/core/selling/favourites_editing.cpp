#include "favourites_editing.h"

#include "api/loi_api.h"
#include "catalogue.h"
#include "db/app_db.h"
#include "prompt_port.h"
#include "selling_state.h"
#include "sync/cau_hinh_quan.h"

#include <algorithm>

namespace kivora {

QList<SanPhamChon> sanPhamChoYeuThich(const Catalogue& catalogue) {
    QList<SanPhamChon> out;
    for (const Catalogue::Tab& t : catalogue.tabs())
        if (catalogue.categories().contains(t.first))
            for (const Prod& p : t.second)
                out.append({p.price, p.variationId, t.first, p.name});
    std::stable_sort(out.begin(), out.end(),
                     [](const SanPhamChon& a, const SanPhamChon& b) { return a.ten < b.ten; });
    return out;
}

QString yeuThichDaLuu(const NhomYeuThich& groups) {
    if (groups.nhom.isEmpty())
        return QStringLiteral("All groups removed");
    return QStringLiteral("%1 group(s) · %2 item(s) pinned")
        .arg(groups.nhom.size())
        .arg(groups.tongMon());
}

QCoro::Task<bool> luuYeuThich(SellingState& s, CauHinhQuan* cauHinh, NhomYeuThich& current,
                              Catalogue& catalogue, NhomYeuThich edited) {
    const auto alive = s.alive();
    const QString key = QStringLiteral("mon_yeu_thich");
    const NhomYeuThich before = current;
    current = edited;
    catalogue.apDungYeuThich(current);
    Q_EMIT s.redraw();
    try {
        if (cauHinh)
            co_await cauHinh->luuVaDay(key, edited.sangJson());
        else
            co_await s.db().setSetting(key, edited.sangJson());
    } catch (...) {
        if (alive.expired())
            co_return false;
        // Not stored: the till would come back with the old groups, so it keeps them now.
        current = before;
        catalogue.apDungYeuThich(current);
        Q_EMIT s.redraw();
        s.port().snack(QStringLiteral("Favourites not saved: ") +
                       loiDeHieu(std::current_exception(), s.serverAddress).message);
        co_return false;
    }
    if (alive.expired())
        co_return true;
    s.port().snack(yeuThichDaLuu(edited));
    co_return true;
}

} // namespace kivora
