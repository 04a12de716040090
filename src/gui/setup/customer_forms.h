#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

namespace kivora {

class AppDb;
class WindowPrompts;
class Theme;
class SellingState;

// "Add customer": the customer form behind the catalogue options' loading step. Completes
// with the name of the last customer saved in it, or nothing. Also the open-table dialog's
// "Add a new customer" button.
QCoro::Task<std::optional<QString>> quickAddCustomer(WindowPrompts& prompts, const Theme& theme,
                                                     SellingState& s);
// "Select customer": every local customer row, no search; completes with the name tapped
// ("Customers" for a row without one), or nothing. Also the open-table dialog's "Find an
// existing customer" button.
QCoro::Task<std::optional<QString>> pickCustomer(WindowPrompts& prompts, const Theme& theme,
                                                 AppDb& db);
// The one-field category forms: a product category, or with `customerGroup` a customer
// category. Complete with the name the server answered, or nothing.
QCoro::Task<std::optional<QString>> quickAddCategory(WindowPrompts& prompts, const Theme& theme,
                                                     SellingState& s, bool customerGroup);

} // namespace kivora
