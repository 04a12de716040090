#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace kivora {

class Session;

// One entry of the selling screen's settings menu; the key is also the permission it needs.
struct SettingsEntry {
    QString key;
    QString label;
    bool operator==(const SettingsEntry&) const = default;
};

// The menu for the signed-in staff member: the seven screens their permission list allows (all
// of them when the list is empty), "Till check" and "Support bundle" for a manager, "End
// Session" when allowed, and "Exit" always.
QList<SettingsEntry> settingsMenu(const Session& session);
// The "Not allowed" text for running `key` without its permission; nothing when allowed (and
// for "session" and "exit", which are not gated here). Quick access keys that open a screen of
// this menu ("Printer setup", "Synchronize everything", "Statistics") need the same
// permission; the others are not gated here.
std::optional<QString> settingsRefusal(const Session& session, const QString& key);

} // namespace kivora
