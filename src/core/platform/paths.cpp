/*
 * Folder lookups for both Paths implementations. The system one asks QStandardPaths and the fixed
 * one returns the folders it was built with; both create the data folder on every call to dataDir.
 */
#include "paths.h"

#include <QDir>
#include <QStandardPaths>

namespace kivora {

namespace {
// mkpath also creates missing parents. Its result is not checked, so the path comes back whether
// or not the folder now exists.
QString ensured(const QString& dir) {
    QDir().mkpath(dir);
    return dir;
}
} // namespace

QString SystemPaths::dataDir() const {
    return ensured(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QString SystemPaths::documentsDir() const {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString SystemPaths::tempDir() const {
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation);
}

FixedPaths::FixedPaths(QString data, QString documents, QString temp)
    : m_data(std::move(data)), m_documents(std::move(documents)), m_temp(std::move(temp)) {}

QString FixedPaths::dataDir() const {
    return ensured(m_data);
}

} // namespace kivora
