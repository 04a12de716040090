#include "sign_in.h"

#include "api/http_error.h"
#include "api/pos_api.h"
#include "config.h"
#include "platform/diagnostics.h"
#include "session.h"
#include "json/json_numbers.h"

namespace kivora {

namespace {
std::optional<qint64> optInt(const QJsonValue& v) {
    return wholeIn(v, -kMaxExactId, kMaxExactId);
}

QVariantList listOf(const QJsonValue& v) {
    return v.toArray().toVariantList();
}

LoiApi loi(const QString& code, const QString& message, std::optional<QString> advice = {}) {
    return LoiApi{code, message, std::move(advice), std::nullopt};
}
} // namespace

DangNhap::DangNhap(PosApi& api, Session& session, const Config& config, QString hostName,
                   MoCsdl moCsdl, DongDau dongDau, ChonQuan chonQuan)
    : m_api(api), m_session(session), m_config(config), m_host(std::move(hostName)),
      m_moCsdl(std::move(moCsdl)), m_dongDau(std::move(dongDau)), m_chonQuan(std::move(chonQuan)) {}

QCoro::Task<KetQuaDangNhap> DangNhap::dangNhap(QString account, QString password, QString chain) {
    KetQuaDangNhap r;
    if (password.isEmpty()) {
        r.error = loi(QStringLiteral("EMPTY"), QStringLiteral("Password is empty."));
        r.focusPassword = true;
        co_return r;
    }
    if (chain.trimmed().isEmpty()) {
        r.error = loi(QStringLiteral("EMPTY"), QStringLiteral("Chain code is empty."));
        co_return r;
    }
    m_session.setOffline(false);
    const QString user = account.trimmed();
    std::exception_ptr failure;
    try {
        const QJsonObject a = co_await m_api.activate(user, password, chain.trimmed(), m_host,
                                                      QStringLiteral("win-") + m_host);
        // Without a device token every later call would be refused: nothing of this answer
        // is used, and nothing stored is touched.
        const QJsonValue token = a.value(QLatin1String("token"));
        if (!token.isString() || token.toString().trimmed().isEmpty())
            throw FormatError(QStringLiteral("the activation answer has no device token"));
        const QJsonObject device = a.value(QLatin1String("device")).toObject();
        const QJsonObject staff = a.value(QLatin1String("user")).toObject();
        const auto business = optInt(device.value(QLatin1String("business_id")));
        const auto franchise = optInt(device.value(QLatin1String("franchise_id")));
        if (business && franchise) {
            co_await m_moCsdl(*business, *franchise);
            co_await m_dongDau(*business, *franchise);
        }
        co_await m_session.save(business, franchise,
                                optInt(device.value(QLatin1String("location_id"))),
                                optInt(device.value(QLatin1String("pos_no"))),
                                device.value(QLatin1String("franchise_name")).toString(),
                                token.toString(), optInt(staff.value(QLatin1String("id"))));
        m_session.luuTenDangNhap(user);
        m_session.luuMaChuoi(chain.trimmed());
        m_session.luuTenNhanVien(staff.value(QLatin1String("name")).toString());
        co_await m_session.luuMatKhauOfflineNen(password);
        m_session.luuQuyen(listOf(a.value(QLatin1String("permissions"))),
                           listOf(a.value(QLatin1String("roles"))));
        if (!franchise)
            co_await chonQuanChoMay();
        m_session.setSignedIn(true);
        r.signedIn = true;
        co_return r;
    } catch (...) {
        qCWarning(lcShell).noquote() << "DangNhap::dangNhap:" << currentError();
        failure = std::current_exception();
    }

    LoiApi e = loiDeHieu(failure, m_config.baseUrl());
    if (e.choPhepMoOffline() && m_session.coMatKhauOffline()) {
        const QString stored = m_session.tenDangNhap().value_or(QString()).trimmed().toLower();
        if (stored.isEmpty() || stored == user.toLower()) {
            if (!co_await m_session.kiemMatKhauOfflineNen(password)) {
                r.error =
                    loi(QStringLiteral("INVALID_CREDENTIALS"), QStringLiteral("Wrong password."),
                        QStringLiteral("The server cannot be reached, so the device checked "
                                       "against the password from the last successful sign-in."));
                r.clearPassword = r.focusPassword = true;
                co_return r;
            }
            if (m_session.businessId() && m_session.franchiseId())
                co_await m_moCsdl(*m_session.businessId(), *m_session.franchiseId());
            m_session.luuTenDangNhap(user);
            m_session.setSignedIn(true);
            m_session.setOffline(true);
            r.signedIn = r.offline = true;
            co_return r;
        }
        r.error = loi(
            QStringLiteral("OFFLINE_OTHER_USER"),
            QStringLiteral("This device is offline and can only open the last account used here."),
            QStringLiteral(
                "Offline, the device cannot verify a different account. Sign in as \"%1\", "
                "or restore the network connection to switch account.")
                .arg(m_session.tenDangNhap().value_or(QString())));
        r.clearPassword = r.focusPassword = true;
        co_return r;
    }
    if (e.choPhepMoOffline() && !e.detail)
        e.advice = QStringLiteral("This device has never signed in successfully, so there is no "
                                  "stored password to open it while offline.");
    r.clearPassword = e.code == QLatin1String("INVALID_CREDENTIALS");
    r.focusPassword = e.saiMatKhau();
    r.error = e;
    co_return r;
}

QCoro::Task<std::optional<QString>> DangNhap::chonQuanChoMay() {
    return kivora::chonQuanChoMay(m_api, m_session, m_chonQuan);
}

QCoro::Task<std::optional<QString>> chonQuanChoMay(PosApi& api, Session& session,
                                                   DangNhap::ChonQuan chonQuan) {
    try {
        const QJsonArray stores = co_await api.franchises();
        if (stores.isEmpty() || !chonQuan)
            co_return std::nullopt;
        const auto chosen = co_await chonQuan(stores);
        if (!chosen)
            co_return std::nullopt;
        const QJsonObject answer = co_await api.setFranchise(
            optInt(chosen->value(QLatin1String("franchise_id"))).value_or(0));
        const QJsonObject device = answer.value(QLatin1String("device")).toObject();
        auto franchise = optInt(device.value(QLatin1String("franchise_id")));
        if (!franchise)
            franchise = optInt(chosen->value(QLatin1String("franchise_id")));
        const QString name = chosen->value(QLatin1String("name")).toVariant().toString();
        session.setStore(franchise, optInt(device.value(QLatin1String("pos_no"))), name);
        co_return name;
    } catch (...) {
        qCWarning(lcShell).noquote() << "DangNhap::chonQuanChoMay:" << currentError();
        co_return std::nullopt;
    }
}

QString dongQuan(const Session& s, const QString& version) {
    const QString pos = s.posNo() ? QString::number(*s.posNo()) : QStringLiteral("?");
    const QString name = s.tenQuan().value_or(QString()).trimmed();
    if (!name.isEmpty())
        return QStringLiteral("%1 - Device No.%2 - Ver %3").arg(name, pos, version);
    if (s.franchiseId())
        return QStringLiteral("Store #%1 - Device No.%2 - Ver %3")
            .arg(*s.franchiseId())
            .arg(pos, version);
    return QStringLiteral("Device not linked to a store - Ver %1").arg(version);
}

} // namespace kivora
