#pragma once

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <optional>

namespace kivora {

class Clock;
class Preferences;
class SecretStore;

// What this device is (token, business, store, till) and who is signed in on it. Values live in
// the preferences store; the device token lives only in protected storage.
class Session {
public:
    static constexpr qint64 kOfflineValidityMs = 7LL * 24 * 60 * 60 * 1000;
    static constexpr int kHashRounds = 50000;

    Session(Preferences& prefs, SecretStore& secrets, const Clock& clock);

    QCoro::Task<> load();
    QCoro::Task<> save(std::optional<qint64> businessId, std::optional<qint64> franchiseId,
                       std::optional<qint64> locationId, std::optional<qint64> posNo,
                       QString tenQuan, QString token, std::optional<qint64> userId);
    void setStore(std::optional<qint64> franchiseId, std::optional<qint64> posNo,
                  const QString& tenQuan);
    void luuTenDangNhap(const QString& login);
    void luuMaChuoi(const QString& chainCode);
    void luuTenNhanVien(const QString& displayName);
    // An absent role list leaves the roles as they are.
    void luuQuyen(const QVariantList& permissions,
                  const std::optional<QVariantList>& roles = std::nullopt);

    void luuMatKhauOffline(const QString& password);
    // The same, with the hash rounds on a pool thread (the sign-in path).
    QCoro::Task<> luuMatKhauOfflineNen(QString password);
    bool coMatKhauOffline() const;
    bool matKhauOfflineConHan() const;
    bool kiemMatKhauOffline(const QString& password) const;
    QCoro::Task<bool> kiemMatKhauOfflineNen(QString password) const;
    static QString bam(const QString& password, const QString& salt);

    void khoaMay() { m_signedIn = false; }

    QString nhanVien() const;
    QString nhanVienInDuoc() const;
    bool duocDung(const QString& permission) const;
    bool laQuanLy() const;
    QString sessionKey() const;

    // Stored values (absent when never stored).
    const std::optional<QString>& deviceToken() const { return m_deviceToken; }
    std::optional<qint64> businessId() const { return m_businessId; }
    std::optional<qint64> locationId() const { return m_locationId; }
    std::optional<qint64> userId() const { return m_userId; }
    std::optional<qint64> franchiseId() const { return m_franchiseId; }
    std::optional<qint64> posNo() const { return m_posNo; }
    const std::optional<QString>& tenQuan() const { return m_tenQuan; }
    const std::optional<QString>& tenDangNhap() const { return m_tenDangNhap; }
    const std::optional<QString>& maChuoi() const { return m_maChuoi; }
    const std::optional<QString>& tenNhanVien() const { return m_tenNhanVien; }
    const QSet<QString>& quyen() const { return m_quyen; }
    const QSet<QString>& vaiTro() const { return m_vaiTro; }

    bool signedIn() const { return m_signedIn; }
    bool offline() const { return m_offline; }
    void setSignedIn(bool on) { m_signedIn = on; }
    void setOffline(bool on) { m_offline = on; }

private:
    void ghiMatKhauOffline(const QString& salt, const QString& hash);
    std::optional<qint64> readInt(const char* key) const;
    std::optional<QString> readText(const char* key) const;
    void writeInt(const char* key, std::optional<qint64> value);

    Preferences& m_prefs;
    SecretStore& m_secrets;
    const Clock& m_clock;

    std::optional<QString> m_deviceToken;
    std::optional<qint64> m_businessId;
    std::optional<qint64> m_locationId;
    std::optional<qint64> m_userId;
    std::optional<qint64> m_franchiseId;
    std::optional<qint64> m_posNo;
    std::optional<QString> m_tenQuan;
    std::optional<QString> m_tenDangNhap;
    std::optional<QString> m_maChuoi;
    std::optional<QString> m_tenNhanVien;
    QSet<QString> m_quyen;
    QSet<QString> m_vaiTro;
    bool m_signedIn = false;
    bool m_offline = false;
};

} // namespace kivora
