#pragma once

#include <QString>

namespace kivora {

// The well-known per-user folders the till keeps its files in.
class Paths {
public:
    virtual ~Paths() = default;
    // Per-user application data folder; created (with its parents) each time it is asked for.
    virtual QString dataDir() const = 0;
    // The user's documents folder, where earlier versions kept their files.
    virtual QString documentsDir() const = 0;
    virtual QString tempDir() const = 0;
};

// The folders the operating system reports (QStandardPaths).
class SystemPaths final : public Paths {
public:
    QString dataDir() const override;
    QString documentsDir() const override;
    QString tempDir() const override;
};

// Fixed folders, for tests and for running several tills side by side on one machine.
class FixedPaths final : public Paths {
public:
    FixedPaths(QString data, QString documents, QString temp);
    QString dataDir() const override;
    QString documentsDir() const override { return m_documents; }
    QString tempDir() const override { return m_temp; }

private:
    QString m_data;
    QString m_documents;
    QString m_temp;
};

} // namespace kivora
