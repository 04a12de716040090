#pragma once

#include "api/readable_error.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <functional>
#include <optional>

namespace kivora {

class Config;
class PosApi;
class Session;

// What a sign-in attempt ended with, for the sign-in screen to show.
struct SignInResult {
    bool signedIn = false;
    bool offline = false;
    std::optional<ReadableError> error;
    bool clearPassword = false;
    bool focusPassword = false;
};

// The sign-in procedure without its screen: device activation and staff sign-in online, or
// from the stored password hash when the server cannot judge the account.
class SignIn {
public:
    // Opens the store's database (and its services) for a business and franchise.
    using OpenStore = std::function<QCoro::Task<>(qint64 businessId, qint64 franchiseId)>;
    // Stamps the newly opened database with its owner.
    using StampOwner = std::function<QCoro::Task<>(qint64 businessId, qint64 franchiseId)>;
    // Lets the staff pick the device's store; nothing when they choose "Later".
    using PickStore = std::function<QCoro::Task<std::optional<QJsonObject>>(QJsonArray stores)>;

    // The server address in error texts is read from `config` at each failure, so advice
    // names the address the staff just set, not the one the screen started with.
    SignIn(PosApi& api, Session& session, const Config& config, QString hostName,
           OpenStore openStore, StampOwner stampOwner, PickStore pickStore);

    QCoro::Task<SignInResult> signIn(QString account, QString password, QString chain);
    // The store picker: fetches the chain's stores, asks, and records the choice in the session.
    QCoro::Task<std::optional<QString>> pickStoreForDevice();

private:
    PosApi& m_api;
    Session& m_session;
    const Config& m_config;
    QString m_host;
    OpenStore m_openStore;
    StampOwner m_stampOwner;
    PickStore m_pickStore;
};

// The store picker on its own (also used by screens other than sign-in): fetches the chain's
// stores, asks, and records the choice in the session; the store's name, or nothing.
QCoro::Task<std::optional<QString>> pickStoreForDevice(PosApi& api, Session& session,
                                                       SignIn::PickStore pickStore);

// The status line under the brand on the sign-in screen.
QString storeStatusLine(const Session& session, const QString& version);

} // namespace kivora
