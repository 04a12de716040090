#pragma once

#include "db/records.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace kivora {

class AppDb;
class SellingState;

// The customers a table's order can name: the local customer rows (filled by the catalogue
// download and the quick-add form) and the current table's customer name.
class Customers {
public:
    explicit Customers(SellingState& state) : m_s(state) {}

    // Every row in table order, deleted ones too (a customer deleted on the web still has a
    // name staff may need for a regular guest).
    static QCoro::Task<QList<Customer>> readAll(AppDb& db);
    // Rows whose lower-cased name contains `key`, or whose mobile does; `key` is the search as
    // held (trimmed, lower-cased); an empty key keeps every row.
    static QList<Customer> filter(const QList<Customer>& rows, const QString& key);
    // The name shown and assigned: "Customers" for a row without one.
    static QString shownName(const Customer& row);

    // "Select": names the customer on the current table, which does not have to be open (and
    // is not opened by it); the open-table dialog then starts with that name.
    void assign(const Customer& row);

private:
    SellingState& m_s;
};

} // namespace kivora
