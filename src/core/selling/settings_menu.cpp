/*
 * Builds the settings menu for the signed-in staff member and decides whether a requested entry is
 * refused. Both functions read the same two static tables, so a key in the gated table is shown
 * and checked against the same permission. Quick access keys are mapped onto menu keys before the
 * check.
 */
#include "settings_menu.h"

#include "shell/session.h"

#include <QHash>

namespace kivora {

namespace {
const QList<SettingsEntry>& gatedEntries() {
    static const QList<SettingsEntry> entries{
        {QStringLiteral("manage_store"), QStringLiteral("Manage Store")},
        {QStringLiteral("sync"), QStringLiteral("Synchronize Data")},
        {QStringLiteral("printer"), QStringLiteral("Printer Setting")},
        {QStringLiteral("invoice_template"), QStringLiteral("Design invoice template")},
        {QStringLiteral("table_layout"), QStringLiteral("Edit table layout")},
        {QStringLiteral("favourites"), QStringLiteral("Edit favourites")},
        {QStringLiteral("statistics"), QStringLiteral("Statistics")},
    };
    return entries;
}

// The menu entry a quick access key also opens: one permission, whichever way staff go.
QString menuKeyOf(const QString& key) {
    // Keys not in this table come back unchanged, so a menu key passes through as itself and any
    // other key falls through both loops below to no refusal.
    static const QHash<QString, QString> quickAccess{
        {QStringLiteral("Printer setup"), QStringLiteral("printer")},
        {QStringLiteral("Synchronize everything"), QStringLiteral("sync")},
        {QStringLiteral("Statistics"), QStringLiteral("statistics")},
    };
    return quickAccess.value(key, key);
}

// Entries for managers only: they show what is inside the till's files.
const QList<SettingsEntry>& managerEntries() {
    static const QList<SettingsEntry> entries{
        {QStringLiteral("till_check"), QStringLiteral("Till check")},
        {QStringLiteral("support_bundle"), QStringLiteral("Support bundle")},
    };
    return entries;
}
} // namespace

QList<SettingsEntry> settingsMenu(const Session& session) {
    QList<SettingsEntry> menu;
    const QSet<QString>& granted = session.permissions();
    // An empty permission list shows all seven gated entries; otherwise only the keys it contains.
    for (const SettingsEntry& e : gatedEntries())
        if (granted.isEmpty() || granted.contains(e.key))
            menu.append(e);
    if (session.isManager())
        menu.append(managerEntries());
    if (session.mayUse(QStringLiteral("end_session")))
        menu.append({QStringLiteral("session"), QStringLiteral("End Session")});
    menu.append({QStringLiteral("exit"), QStringLiteral("Exit")});
    return menu;
}

std::optional<QString> settingsRefusal(const Session& session, const QString& asked) {
    // Example: "Printer setup" maps to "printer", which is found in the gated table and is refused
    // unless the session may use "printer".
    const QString key = menuKeyOf(asked);
    // Manager entries are checked first and depend only on the manager flag, not on the permission
    // list.
    for (const SettingsEntry& e : managerEntries())
        if (e.key == key)
            return session.isManager()
                       ? std::nullopt
                       : std::optional(
                             QStringLiteral("Only a manager may use \"%1\".").arg(e.label));
    for (const SettingsEntry& e : gatedEntries())
        if (e.key == key) {
            if (session.mayUse(key))
                return std::nullopt;
            return QStringLiteral("Your account does not have access to \"%1\".\n\nAsk the chain "
                                  "manager to grant it under Staff ▸ store permissions.")
                .arg(e.label);
        }
    // Keys in neither table, such as "session", "exit" or unmapped quick access keys, are not
    // refused here.
    return std::nullopt;
}

} // namespace kivora
