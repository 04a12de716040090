#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

namespace kivora {

class AppDb;
class GuiPrompts;
class PosMau;
class SellingState;

// "Add customer": the customer form behind the catalogue options' loading step. Completes
// with the name of the last customer saved in it, or nothing. Also the open-table dialog's
// "Add a new customer" button.
QCoro::Task<std::optional<QString>> themKhachMbh(GuiPrompts& prompts, const PosMau& mau,
                                                 SellingState& s);
// "Select customer": every local customer row, no search; completes with the name tapped
// ("Customers" for a row without one), or nothing. Also the open-table dialog's "Find an
// existing customer" button.
QCoro::Task<std::optional<QString>> pickCustomer(GuiPrompts& prompts, const PosMau& mau, AppDb& db);
// The one-field category forms: a product category, or with `customerGroup` a customer
// category. Complete with the name the server answered, or nothing.
QCoro::Task<std::optional<QString>> themNhomMbh(GuiPrompts& prompts, const PosMau& mau,
                                                SellingState& s, bool customerGroup);

} // namespace kivora
