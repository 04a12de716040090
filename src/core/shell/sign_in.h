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
struct KetQuaDangNhap {
    bool signedIn = false;
    bool offline = false;
    std::optional<LoiApi> error;
    bool clearPassword = false;
    bool focusPassword = false;
};

// The sign-in procedure without its screen: device activation and staff sign-in online, or
// from the stored password hash when the server cannot judge the account.
class DangNhap {
public:
    // Opens the store's database (and its services) for a business and franchise.
    using MoCsdl = std::function<QCoro::Task<>(qint64 businessId, qint64 franchiseId)>;
    // Stamps the newly opened database with its owner.
    using DongDau = std::function<QCoro::Task<>(qint64 businessId, qint64 franchiseId)>;
    // Lets the staff pick the device's store; nothing when they choose "Later".
    using ChonQuan = std::function<QCoro::Task<std::optional<QJsonObject>>(QJsonArray stores)>;

    // The server address in error texts is read from `config` at each failure, so advice
    // names the address the staff just set, not the one the screen started with.
    DangNhap(PosApi& api, Session& session, const Config& config, QString hostName, MoCsdl moCsdl,
             DongDau dongDau, ChonQuan chonQuan);

    QCoro::Task<KetQuaDangNhap> dangNhap(QString account, QString password, QString chain);
    // The store picker: fetches the chain's stores, asks, and records the choice in the session.
    QCoro::Task<std::optional<QString>> chonQuanChoMay();

private:
    PosApi& m_api;
    Session& m_session;
    const Config& m_config;
    QString m_host;
    MoCsdl m_moCsdl;
    DongDau m_dongDau;
    ChonQuan m_chonQuan;
};

// The store picker on its own (also used by screens other than sign-in): fetches the chain's
// stores, asks, and records the choice in the session; the store's name, or nothing.
QCoro::Task<std::optional<QString>> chonQuanChoMay(PosApi& api, Session& session,
                                                   DangNhap::ChonQuan chonQuan);

// The status line under the brand on the sign-in screen.
QString dongQuan(const Session& session, const QString& version);

} // namespace kivora
