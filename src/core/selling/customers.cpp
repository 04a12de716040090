/*
 * Reads the local customer rows, filters them by a search key and puts a customer's name on the
 * current table's order. Only the name string is stored on the order. assign then flags the table
 * as changed and confirms with a snack.
 */
#include "customers.h"

#include "db/app_db.h"
#include "prompt_port.h"
#include "selling_state.h"

namespace kivora {

QCoro::Task<QList<Customer>> Customers::readAll(AppDb& db) {
    // The query runs through the database's run call, in rowid order.
    co_return co_await db.run([](Connection& c) {
        QList<Customer> rows;
        Query q = c.prepare("SELECT customer_id, name, mobile, deleted_at FROM customers "
                            "ORDER BY rowid");
        while (q->step())
            rows.append({q->text(0), q->optText(1), q->optText(2), q->optText(3)});
        return rows;
    });
}

QList<Customer> Customers::filter(const QList<Customer>& rows, const QString& key) {
    if (key.isEmpty())
        return rows;
    QList<Customer> out;
    for (const Customer& r : rows)
        if (r.name.value_or(QString()).toLower().contains(key) ||
            r.mobile.value_or(QString()).contains(key))
            out.append(r);
    return out;
}

QString Customers::shownName(const Customer& row) {
    // A blank name reads as none: a row with nothing to show is still somebody.
    const QString name = row.name.value_or(QString()).trimmed();
    // A non-blank name is returned as stored, untrimmed.
    return name.isEmpty() ? QStringLiteral("Customers") : *row.name;
}

void Customers::assign(const Customer& row) {
    const QString name = shownName(row);
    const qint64 table = m_s.current();
    m_s.book.order(table).customer = name;
    // The table is flagged as changed only after the customer field is written.
    m_s.changed(table);
    m_s.port().snack(QStringLiteral("Assigned %1 to Table %2").arg(name).arg(table));
}

} // namespace kivora
