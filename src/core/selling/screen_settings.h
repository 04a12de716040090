#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace kivora {

class AppDb;

// The selling screen's own settings of this till, kept in the store database: the customer
// display switch (a second screen facing the guest, "Enable customer display"), the auto-sync
// interval and the palette. Each read or write throws when the database fails, as every store
// database call does.
class ScreenSettings {
public:
    static constexpr auto kSecondScreenKey = "second_screen";
    static constexpr auto kSyncIntervalKey = "sync_interval";
    static constexpr auto kThemeKey = "pos.giao_dien";

    explicit ScreenSettings(AppDb& db) : m_db(db) {}

    QCoro::Task<bool> secondScreen();
    QCoro::Task<> setSecondScreen(bool on);
    // The auto-sync interval as it was typed (seconds); empty when none was set.
    QCoro::Task<QString> syncInterval();
    QCoro::Task<> setSyncInterval(QString text);
    // The palette code ("sang", "vang" or "toi"), or nothing when none was chosen.
    QCoro::Task<std::optional<QString>> themeCode();
    QCoro::Task<> setThemeCode(QString code);

private:
    AppDb& m_db;
};

} // namespace kivora
