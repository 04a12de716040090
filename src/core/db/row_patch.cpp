/*
 * Keeps a list of column and value pairs in first-set order; each lookup is a linear scan, and
 * setting a column again replaces its value in place.
 */
#include "row_patch.h"

namespace kivora {

RowPatch& RowPatch::set(const QString& column, const QVariant& value) {
    for (auto& e : m_entries) {
        if (e.first == column) {
            e.second = value;
            return *this;
        }
    }
    m_entries.append({column, value});
    return *this;
}

bool RowPatch::has(const QString& column) const {
    for (const auto& e : m_entries)
        if (e.first == column)
            return true;
    return false;
}

QVariant RowPatch::value(const QString& column) const {
    for (const auto& e : m_entries)
        if (e.first == column)
            return e.second;
    // An unset column also gives a null QVariant here; has() tells it apart from one set to NULL.
    return QVariant();
}

QStringList RowPatch::columns() const {
    QStringList out;
    for (const auto& e : m_entries)
        out.append(e.first);
    return out;
}

} // namespace kivora
