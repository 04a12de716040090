#pragma once

#include <QStringList>

namespace kivora {

class Connection;

// The local database's schema: its version, creation, upgrades and per-open settings.
namespace schema {

inline constexpr int kVersion = 7;

// Creates or upgrades the file to kVersion as needed, then applies the per-open pragmas.
void prepare(Connection& c);

// The individual steps, for tests and tools.
void createAll(Connection& c);
void createIndexes(Connection& c);
void upgrade(Connection& c, int from);
void beforeOpen(Connection& c);
// The columns of a table in creation order; empty for a name that is not one of the seven.
QStringList columnsOf(const QString& table);
// Adds a column unless the table already has it. `definition` is the column's type,
// nullability and default as written in the table's CREATE statement.
void addColumn(Connection& c, const char* table, const char* column, const char* definition);

} // namespace schema
} // namespace kivora
