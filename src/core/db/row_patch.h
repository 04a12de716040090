#pragma once

#include <QList>
#include <QString>
#include <QVariant>

namespace kivora {

// A partial row: some columns of one table, each with a value. A column that is not set is
// left out of the statement altogether, which is not the same as setting it to NULL (a null
// QVariant). Inserts and updates write exactly the columns present.
class RowPatch {
public:
    RowPatch& set(const QString& column, const QVariant& value);
    RowPatch& setNull(const QString& column) { return set(column, QVariant()); }
    bool has(const QString& column) const;
    QVariant value(const QString& column) const;
    QStringList columns() const;
    const QList<QPair<QString, QVariant>>& entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.isEmpty(); }

private:
    QList<QPair<QString, QVariant>> m_entries;
};

} // namespace kivora
