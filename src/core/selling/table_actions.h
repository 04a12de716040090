#pragma once

#include "prompt_port.h"
#include "selling_checks.h"

#include <QCoroTask>
#include <QString>

namespace kivora {

class SellingState;

// What staff do with tables: enter, open, book, move, merge, mark serving, void or close.
class TableActions {
public:
    static constexpr auto kDoubleClickKey = "pos.ban_nhanh";

    explicit TableActions(SellingState& state) : m_s(state), m_checks(state) {}

    // A tap on a table tile: an open table is entered, a free one gets the open-table dialog.
    QCoro::Task<> tapTile(qint64 table);
    // A double tap on a tile that is not open, in double-click mode: opened at once.
    QCoro::Task<> doubleTapFreeTile(qint64 table);
    QCoro::Task<> tapOpenTable(qint64 table);
    QCoro::Task<bool> mayEnter(qint64 table);

    QCoro::Task<> openTableDialog(qint64 table, OpenTableTab tab = OpenTableTab::arrange);
    QCoro::Task<> openTable(qint64 table, qint64 guests = 1,
                            QString customer = QStringLiteral("Walk-in"));
    QCoro::Task<> bookTable();
    QCoro::Task<> arrangeTable();

    QCoro::Task<> changeTable();
    QCoro::Task<> joinTable();
    void toggleServing();
    QCoro::Task<> deleteOrder();
    void markDone(qint64 table);

    // Flips the double-click mode and stores it; a failed store is ignored.
    QCoro::Task<> toggleDoubleClick();
    QString doubleClickTooltip() const;
    QString servingTooltip() const;

private:
    SellingState& m_s;
    SellingChecks m_checks;
};

} // namespace kivora
