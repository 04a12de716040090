/*
 * Builds the shared setting for selling tests: Shop wires a real AppDb, session, preferences and
 * secret store into the selling core, with a fake clock set to noon, scripted prompts and a
 * launcher that only records. Members are built in declaration order, so each part exists before
 * the parts that take it: database, session and clock before SellingState, and SellingState before
 * Shift, TableActions, OrderLines and OrderEdits. Helpers open tables, make setting writes fail,
 * and read back queued order logs; line() makes cart lines.
 */
#pragma once

#include "scripted_prompts.h"
#include "test_env.h"

#include "db/app_db.h"
#include "platform/launcher.h"
#include "platform/preferences.h"
#include "platform/secret_store.h"
#include "selling/order_edits.h"
#include "selling/order_lines.h"
#include "selling/selling_state.h"
#include "selling/shift.h"
#include "selling/table_actions.h"
#include "shell/session.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace kivora::test {

// Starts nothing; remembers what it was asked to start and fails the programs it is told to.
class RecordingLauncher final : public Launcher {
public:
    QStringList started;
    QStringList failing;
    bool startDetached(const QString& program, const QStringList& arguments) override {
        // Each call is recorded as one string, program and arguments joined by spaces, even when
        // it fails.
        started << (QStringList{program} + arguments).join(QLatin1Char(' '));
        // Failure is matched on the program alone; its error text stays until a later failure
        // replaces it.
        if (failing.contains(program)) {
            m_error = program + QStringLiteral(": not found");
            return false;
        }
        return true;
    }
    QString lastError() const override { return m_error; }

private:
    QString m_error;
};

// One selling screen's core over a real store database, staff #5 signed in at store 3 till 2.
struct Shop {
    static QDateTime noon() { return QDateTime(QDate(2025, 3, 14), QTime(12, 0)); }

    TempPaths paths;
    // Starting at noon() keeps every time the same from run to run.
    FakeClock clock{noon().toMSecsSinceEpoch()};
    QTemporaryDir dir;
    SettingsPreferences prefs{dir.filePath(QStringLiteral("p.ini"))};
    MemorySecretStore secrets;
    Session session{prefs, secrets, clock};
    AppDb db{paths, clock, 7, 3};
    ScriptedPrompts port;
    RecordingLauncher launcher;
    SellingState s{db, session, clock, port};
    Shift shift{s};
    TableActions tables{s};
    OrderLines lines{s, shift, tables};
    OrderEdits edits{s, launcher};
    QList<qint64> changed;

    explicit Shop(bool manager = false, QHash<QString, QString> settings = {}) {
        await(session.save(7, 3, 40, 2, QStringLiteral("Q001"), QStringLiteral("tok"), 5));
        session.saveStaffName(QStringLiteral("Lan"));
        session.savePermissions({}, manager ? QVariantList{QStringLiteral("quan_ly")}
                                            : QVariantList{QStringLiteral("thu_ngan")});
        s.settings = StoreSettings(std::move(settings));
        // Every tableChanged signal appends its table number to `changed`.
        QObject::connect(&s, &SellingState::tableChanged, [this](qint64 t) { changed << t; });
    }

    // Table `n` made current and opened `minutesAgo` by `staff`, with the given lines.
    TableOrder& openTable(qint64 n, QList<CartLine> ls = {}, qint64 minutesAgo = 5,
                          std::optional<qint64> staff = 5) {
        s.book.current = n;
        TableOrder& o = s.book.order(n);
        // The default 5 minutes gives 11:55 when the clock has not moved from noon.
        o.openedAt = clock.now().addSecs(-60 * minutesAgo);
        o.openedBy = staff;
        o.code = s.newCode();
        o.lines = std::move(ls);
        return o;
    }

    // Every later write to the settings table fails as a failing disk makes it fail.
    void failSettingWrites() {
        // A TEMP trigger exists only on this connection and aborts each insert into app_settings
        // with "disk I/O error".
        await(db.run([](Connection& c) {
            c.exec("CREATE TEMP TRIGGER fail_setting BEFORE INSERT ON main.app_settings "
                   "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;");
        }));
    }

    // The order-log records queued so far, oldest first.
    QList<QJsonObject> logs() {
        QList<QJsonObject> out;
        // At most 1000 queued records are read, and only "order_log" ones are kept.
        for (const SyncQueueData& d : await(db.pendingBatch(1000)))
            if (d.syncType == QLatin1String("order_log"))
                out << QJsonDocument::fromJson(d.payload.toUtf8()).object();
        return out;
    }
    QStringList actions() {
        QStringList out;
        for (const QJsonObject& o : logs())
            out << o.value(QStringLiteral("action")).toString();
        return out;
    }
};

inline CartLine line(const QString& name, double price, qint64 qty = 1, bool sent = false) {
    // Each name gets its own variation id, "v-" plus the name, while every line shares product
    // "1".
    return {.productId = QStringLiteral("1"),
            .variationId = QStringLiteral("v-") + name,
            .name = name,
            .price = price,
            .qty = qty,
            .kitchenSent = sent};
}

} // namespace kivora::test
