#pragma once

#include "catalogue.h"
#include "order_model.h"
#include "selling_checks.h"

#include <QCoroTask>

namespace kivora {

class Shift;
class SellingState;
class TableActions;

// Adding products to the current table and changing its lines. A line is named by its index
// in the current table; after a dialog the line is looked up again, so a change made
// meanwhile is never applied to the wrong line.
class OrderLines {
public:
    OrderLines(SellingState& state, Shift& shift, TableActions& tables)
        : m_s(state), m_shift(shift), m_tables(tables), m_checks(state) {}

    // One unit of a catalogue product onto the current table.
    QCoro::Task<> add(Prod product);
    // A tap in the products list: add, then say so (also when the add was diverted).
    QCoro::Task<> addFromList(Prod product);

    QCoro::Task<> changeQty(int line, int delta);
    QCoro::Task<> removeLine(int line);
    QCoro::Task<> editLine(int line);

private:
    // The index of `wanted` in `table` now: `hint` when it still holds it, else the first
    // equal line, else -1.
    int locate(qint64 table, const CartLine& wanted, int hint) const;

    SellingState& m_s;
    Shift& m_shift;
    TableActions& m_tables;
    SellingChecks m_checks;
};

} // namespace kivora
