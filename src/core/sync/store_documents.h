#pragma once

#include <QCoroTask>
#include <QStringList>

namespace kivora {

class AppDb;
class PosApi;

// The store's shared configuration documents (table map, favourites, bill template) kept in
// the local settings with the server's revision and a dirty mark, so that an unpushed local
// edit is never overwritten; plus the store settings, which only come from the server.
class StoreDocuments {
public:
    struct Document {
        const char* localKey;
        const char* serverKey;
    };
    static constexpr Document kDocuments[] = {{"so_do_ban", "pos_so_do_ban"},
                                              {"mon_yeu_thich", "pos_mon_yeu_thich"},
                                              {"mau_hoa_don", "pos_mau_hoa_don"}};
    static constexpr auto kStoreSettingsKey = "cai_dat_quan";

    StoreDocuments(PosApi& api, AppDb& db) : m_api(api), m_db(db) {}

    // Stores an edit with its unpushed mark in one step (in force at once) and returns; the
    // push to the other tills runs in the background, so a slow network never holds the edit
    // back. Throws when the edit cannot be stored. A failed push leaves the mark for the next.
    // The object must outlive that push: the app keeps a replaced store's objects to the end.
    QCoro::Task<> saveAndPush(QString key, QString value);
    // A background push started by saveAndPush is still out.
    bool pushing() const { return m_pushing; }
    // Sends every dirty document; throws when the server call fails (marks stay set). A sent
    // document is marked clean only if it was not edited again while the push was out.
    QCoro::Task<> push();
    // Takes newer server versions of clean documents and the store settings; returns the
    // names that changed ("cai_dat" for the settings). A document's unpushed mark is read and
    // the server's copy written in one transaction, so an edit saved meanwhile is never
    // overwritten. Throws when the server call fails.
    QCoro::Task<QStringList> pull();
    // Push, ignoring failure, then pull; a failed pull gives an empty list.
    QCoro::Task<QStringList> sync();

    static QString dirtyKey(const QString& key) { return key + QStringLiteral(".ban"); }
    static QString revisionKey(const QString& key) { return key + QStringLiteral(".moc"); }

private:
    // Pushes until no edit came in while a push was out (those ride on the next round).
    QCoro::Task<> pushInBackground();

    PosApi& m_api;
    AppDb& m_db;
    bool m_pushing = false;
    bool m_pushAgain = false;
};

} // namespace kivora
