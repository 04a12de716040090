#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace kivora {

class WindowPrompts;
class Theme;
class SellingCore;

// The selling screen's ways into the set-up screens and forms. Each checks what it must, opens
// its screen over `context`'s window and says the outcome on the notice bar; nothing runs on
// after `context` has gone. May be a temporary: each action reads its members before its first
// wait.
struct SetupActions {
    SellingCore& core;
    WindowPrompts& prompts;
    const Theme& theme;
    QWidget* context;

    // "Add Customer": answers the name saved, after saying so.
    QCoro::Task<std::optional<QString>> addCustomer();
    QCoro::Task<> addCustomerCategory();
    // "Add Product Category" / "Add group": needs "add or edit products".
    QCoro::Task<> addCategory();
    // "Edit table layout": the editor, then the save step (refused while a table in use would
    // fall outside the new count).
    QCoro::Task<> editTableLayout();
    // "Edit favourites": the editor over the real catalogue's products, then the save, and
    // the product bar back on its first tab.
    QCoro::Task<> editFavourites();

    // "Add Product" / "Add Service": needs "add or edit products"; the catalogue is read again
    // after a save, so the item sells at once.
    QCoro::Task<> addProduct(bool service);

    // Selects the first tab of the product bar (the screen's own).
    std::function<void()> selectFirstCategory = {};
    // The name of the product bar's tab shown now, if any.
    std::function<QString()> currentCategory = {};
};

} // namespace kivora
