/*
 * Runs each set-up action as a coroutine. It copies what it needs from the SetupActions members
 * into locals, awaits the permission check or data load, opens the form or editor, then saves or
 * reloads and reports on the notice bar. A QPointer on `context` is checked after every wait, and
 * the action stops once the window is gone.
 */
#include "setup_actions.h"

#include "customer_forms.h"
#include "favourites_editor.h"
#include "printing/printer_config.h"
#include "product_form.h"
#include "selling/favourites_editing.h"
#include "selling/selling_checks.h"
#include "selling/selling_core.h"
#include "selling/table_layout.h"
#include "shell/window_prompts.h"
#include "table_layout_editor.h"

#include <QPointer>
#include <QWidget>

namespace kivora {

// The name comes back only while the window is alive; otherwise the result is nullopt, even when
// the customer was saved.
QCoro::Task<std::optional<QString>> SetupActions::addCustomer() {
    QPointer<QWidget> alive(context);
    WindowPrompts& p = prompts;
    const auto saved = co_await quickAddCustomer(p, theme, core.state);
    if (!alive || !saved)
        co_return std::nullopt;
    p.snack(QStringLiteral("Saved customer \"%1\"").arg(*saved));
    co_return saved;
}

// Unlike addCategory, this runs no permission check and passes true to quickAddCategory.
QCoro::Task<> SetupActions::addCustomerCategory() {
    QPointer<QWidget> alive(context);
    WindowPrompts& p = prompts;
    const auto saved = co_await quickAddCategory(p, theme, core.state, true);
    if (alive && saved)
        p.snack(QStringLiteral("Saved customer category \"%1\"").arg(*saved));
}

QCoro::Task<> SetupActions::addCategory() {
    QPointer<QWidget> alive(context);
    WindowPrompts& p = prompts;
    const Theme& activeTheme = theme;
    SellingState& s = core.state;
    SellingChecks checks(s);
    if (!co_await checks.checkAllowed(s.settings.mayEditProducts(),
                                      QStringLiteral("add or edit products")))
        co_return;
    if (!alive)
        co_return;
    const auto saved = co_await quickAddCategory(p, activeTheme, s, false);
    if (alive && saved)
        p.snack(QStringLiteral("Saved category \"%1\"").arg(*saved));
}

QCoro::Task<> SetupActions::addProduct(bool service) {
    QPointer<QWidget> alive(context);
    WindowPrompts& p = prompts;
    const Theme& activeTheme = theme;
    SellingCore& c = core;
    // The tab name is read before any wait because the struct may be gone by then; an unset
    // callback gives an empty name.
    const QString tab = currentCategory ? currentCategory() : QString();
    SellingChecks checks(c.state);
    if (!co_await checks.checkAllowed(c.state.settings.mayEditProducts(),
                                      QStringLiteral("add or edit products")) ||
        !alive)
        co_return;
    QStringList printers;
    // Kitchen printers are loaded only for products; a failed load leaves the list empty and the
    // form still opens.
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
    const auto saved = co_await quickAddProduct(p, activeTheme, c.state, service, printers, tab);
    if (!alive || !saved)
        co_return;
    // Reloading before the snack means the new item is already in the catalogue when the message
    // appears.
    co_await c.loadReal();
    if (alive)
        p.snack(QStringLiteral("Saved %1 \"%2\"")
                    .arg(service ? QStringLiteral("service") : QStringLiteral("item"), *saved));
}

QCoro::Task<> SetupActions::editTableLayout() {
    QPointer<QWidget> alive(context);
    SellingCore& c = core;
    const auto edited = co_await showTableLayoutEditor(
        prompts, theme, context, c.tableMap, [&s = c.state](const TableMap& map) {
            return layoutSaveRefusal(tablesInUse(s.book), map.tableCount);
        });
    if (!alive || !edited)
        co_return;
    co_await saveTableMap(c.state, c.storeDocuments(), c.tableMap, *edited);
}

QCoro::Task<> SetupActions::editFavourites() {
    QPointer<QWidget> alive(context);
    SellingCore& c = core;
    WindowPrompts& p = prompts;
    const Theme& activeTheme = theme;
    // Copied before the first wait, since the struct may not outlive it.
    const auto firstTab = selectFirstCategory;
    // With no catalogue there is nothing to pick from, so the editor doesn't open.
    if (c.catalogue.empty()) {
        co_await p.info(QStringLiteral("No product list yet"),
                        QStringLiteral("Press Synchronize to pull the product list first, then "
                                       "set up groups."));
        co_return;
    }
    const auto edited = co_await showFavouritesEditor(p, activeTheme, c.favourites,
                                                      favouriteCandidates(c.catalogue));
    if (!alive || !edited)
        co_return;
    const bool saved =
        co_await saveFavourites(c.state, c.storeDocuments(), c.favourites, c.catalogue, *edited);
    // The product bar returns to its first tab only after a successful save.
    if (alive && saved && firstTab)
        firstTab();
}

} // namespace kivora
