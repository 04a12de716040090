#pragma once

#include "selling_checks.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <functional>

namespace kivora {

class StoreDocuments;
class OpenTableSync;
class SellingState;

// One line of the sync figures; `warning` lines are drawn in orange.
struct StatusRow {
    QString label;
    QString value;
    bool warning = false;
    bool operator==(const StatusRow&) const = default;
};

// Synchronising on demand, the sync figures, locking the till and quitting.
class SessionActions {
public:
    // `storeDocuments` may be null (no shared store documents).
    SessionActions(SellingState& state, OpenTableSync& sync, std::function<QCoro::Task<>()> reload,
                   StoreDocuments* storeDocuments = nullptr)
        : m_s(state), m_sync(sync), m_reload(std::move(reload)), m_storeDocuments(storeDocuments),
          m_checks(state) {}

    // Closes the application (the upload wait and the process exit belong to the app).
    std::function<void()> quitApp;
    // Re-reads the store configuration after new documents arrived.
    std::function<QCoro::Task<>()> reloadConfig;

    QCoro::Task<QList<StatusRow>> syncFigures();
    // Everything at once, then the report of what moved.
    QCoro::Task<> syncNow();
    // The figures, after the permission check; nothing when refused or unreadable.
    QCoro::Task<std::optional<QList<StatusRow>>> statistics();
    // The statistics dialog's Refresh: push, retry the tables, count again. Never throws: when
    // the figures cannot be read, says why and gives nothing (also when the screen closed).
    QCoro::Task<std::optional<QList<StatusRow>>> refreshStatistics();

    QCoro::Task<> lockTill();
    QCoro::Task<> confirmQuit();

private:
    SellingState& m_s;
    OpenTableSync& m_sync;
    std::function<QCoro::Task<>()> m_reload;
    StoreDocuments* m_storeDocuments;
    SellingChecks m_checks;
};

} // namespace kivora
