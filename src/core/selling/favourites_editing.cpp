#include "favourites_editing.h"

#include "catalogue.h"
#include "prompt_port.h"
#include "selling_state.h"
#include "store_document_save.h"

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
    const auto failure = co_await luuTaiLieuQuan(s, cauHinh, key, edited.sangJson());
    if (alive.expired())
        co_return !failure;
    if (failure) {
        // Not stored: the till would come back with the old groups, so it keeps them now.
        current = before;
        catalogue.apDungYeuThich(current);
        Q_EMIT s.redraw();
        s.port().snack(QStringLiteral("Favourites not saved: ") + *failure);
        co_return false;
    }
    s.port().snack(yeuThichDaLuu(edited));
    co_return true;
}

} // namespace kivora
