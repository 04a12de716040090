#include "setup_actions.h"

#include "customer_forms.h"
#include "selling/gui_prompts.h"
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

QCoro::Task<> SetupActions::suaSoDoBan() {
    QPointer<QWidget> alive(context);
    SellingCore& c = core;
    const auto edited = co_await hienSuaSoDoBan(prompts, mau, context, c.soDoBan);
    if (!alive || !edited)
        co_return;
    co_await luuSoDoBan(c.state, c.tableSync.cauHinh, c.soDoBan, *edited);
}

} // namespace kivora
