#include "setup_actions.h"

#include "customer_forms.h"
#include "favourites_editor.h"
#include "printing/printer_config.h"
#include "product_form.h"
#include "selling/favourites_editing.h"
#include "shell/window_prompts.h"
#include "selling/selling_checks.h"
#include "selling/selling_core.h"
#include "selling/table_layout.h"
#include "table_layout_editor.h"

#include <QPointer>
#include <QWidget>

namespace kivora {

QCoro::Task<std::optional<QString>> SetupActions::addCustomer() {
    QPointer<QWidget> alive(context);
    GuiPrompts& p = prompts;
    const auto saved = co_await themKhachMbh(p, mau, core.state);
    if (!alive || !saved)
        co_return std::nullopt;
    p.snack(QStringLiteral("Saved customer \"%1\"").arg(*saved));
    co_return saved;
}

QCoro::Task<> SetupActions::addCustomerCategory() {
    QPointer<QWidget> alive(context);
    GuiPrompts& p = prompts;
    const auto saved = co_await themNhomMbh(p, mau, core.state, true);
    if (alive && saved)
        p.snack(QStringLiteral("Saved customer category \"%1\"").arg(*saved));
}

QCoro::Task<> SetupActions::addCategory() {
    QPointer<QWidget> alive(context);
    GuiPrompts& p = prompts;
    const PosMau& m = mau;
    SellingState& s = core.state;
    SellingChecks checks(s);
    if (!co_await checks.choPhep(s.settings.suaHangHoa(), QStringLiteral("add or edit products")))
        co_return;
    if (!alive)
        co_return;
    const auto saved = co_await themNhomMbh(p, m, s, false);
    if (alive && saved)
        p.snack(QStringLiteral("Saved category \"%1\"").arg(*saved));
}

QCoro::Task<> SetupActions::addProduct(bool service) {
    QPointer<QWidget> alive(context);
    GuiPrompts& p = prompts;
    const PosMau& m = mau;
    SellingCore& c = core;
    const QString tab = currentCategory ? currentCategory() : QString();
    SellingChecks checks(c.state);
    if (!co_await checks.choPhep(c.state.settings.suaHangHoa(),
                                 QStringLiteral("add or edit products")) ||
        !alive)
        co_return;
    QStringList printers;
    if (!service) {
        try {
            for (const KitchenPrinter& k : co_await PrinterConfig(c.state.db()).loadKitchen())
                printers << k.name;
        } catch (...) {
            // Offered without printers; the item can be routed later on the admin web.
        }
        if (!alive)
            co_return;
    }
    const auto saved = co_await themMonMbh(p, m, c.state, service, printers, tab);
    if (!alive || !saved)
        co_return;
    co_await c.loadReal();
    if (alive)
        p.snack(QStringLiteral("Saved %1 \"%2\"")
                    .arg(service ? QStringLiteral("service") : QStringLiteral("item"), *saved));
}

QCoro::Task<> SetupActions::suaSoDoBan() {
    QPointer<QWidget> alive(context);
    SellingCore& c = core;
    const auto edited =
        co_await hienSuaSoDoBan(prompts, mau, context, c.soDoBan, [&s = c.state](const SoDoBan& m) {
            return kiemTraLuuSoDo(banDangDung(s.book), m.soBan);
        });
    if (!alive || !edited)
        co_return;
    co_await luuSoDoBan(c.state, c.cauHinh(), c.soDoBan, *edited);
}

QCoro::Task<> SetupActions::suaYeuThich() {
    QPointer<QWidget> alive(context);
    SellingCore& c = core;
    GuiPrompts& p = prompts;
    const PosMau& m = mau;
    const auto firstTab = selectFirstCategory;
    if (c.catalogue.empty()) {
        co_await p.info(QStringLiteral("No product list yet"),
                        QStringLiteral("Press Synchronize to pull the product list first, then "
                                       "set up groups."));
        co_return;
    }
    const auto edited =
        co_await hienSuaNhomYeuThich(p, m, c.favourites, sanPhamChoYeuThich(c.catalogue));
    if (!alive || !edited)
        co_return;
    const bool saved =
        co_await luuYeuThich(c.state, c.cauHinh(), c.favourites, c.catalogue, *edited);
    if (alive && saved && firstTab)
        firstTab();
}

} // namespace kivora
