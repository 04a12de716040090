#pragma once

#include "printer_config.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace kivora {

class AppDb;
class PosApi;

// The rules of the printer settings screen, without its widgets.
namespace printer_setup {

inline const QString kBadPort = QStringLiteral("Port must be a number from 1 to 65535");

// A typed port: 9100 when it is not a number; nothing for a number no TCP port can have.
std::optional<int> portFromText(const QString& text);
// Characters per line of a paper choice: 32 on 58 mm, 42 otherwise.
int paperColumns(const QString& paper);
// The test bill, dated `now` ("2026-03-05 14:30"), with one item.
QByteArray testBill(const QDateTime& now);
// Sends `bill` to the address as typed (saved or not); the message to show.
QCoro::Task<QString> testPrint(QString ip, QString portText, QByteArray bill);

// The bill printer settings with the typed address and port; nothing when the port is refused.
std::optional<QJsonObject> billWith(QJsonObject bill, const QString& ipText,
                                    const QString& portText);

// The groups of a kitchen printer being edited: its own groups keep their order, newly chosen
// ones follow in the order they were tapped, and groups no longer offered stay.
class GroupPick {
public:
    GroupPick(QStringList old, QStringList offered);
    void toggle(const QString& name);
    bool chosen(const QString& name) const { return m_chosen.contains(name); }
    QStringList result() const;

private:
    QStringList m_old, m_offered, m_tapped, m_chosen;
};

// The printer the edit dialog saves; nothing for a blank name (nothing changes).
std::optional<KitchenPrinter> editedPrinter(const KitchenPrinter& old, const QString& name,
                                            const QString& ip, int port, QStringList groups);

// Picks the device's store when it is not linked to one; the store's name, or nothing.
using PickStore = std::function<QCoro::Task<std::optional<QString>>()>;
struct PullOutcome {
    QString message;
    bool reload = false; // the stored set-up changed: the page shows it again
};
// "Pull from web": the server's kitchen printers and product map, and its bill printer when
// this till has none (even one staff cleared: they asked for the server's set-up).
QCoro::Task<PullOutcome> pullFromWeb(AppDb& db, PosApi& api, PickStore pickStore,
                                     QString serverAddress);

} // namespace printer_setup
} // namespace kivora
