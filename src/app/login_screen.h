#pragma once

#include "api/loi_api.h"
#include "shell/dang_nhap.h"

#include <QCoroTask>
#include <QWidget>
#include <memory>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kivora {

class AppServices;
class PosMau;

// The first screen after every start and every lock: registers the device and signs a staff
// member in, online or from the stored password when the server cannot be reached.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    LoginScreen(AppServices& services, PosMau& mau, QWidget* parent = nullptr);
    ~LoginScreen() override;

    // For tests and screenshots.
    void showError(const LoiApi& error);
    QLineEdit* accountField() const { return m_user; }
    QLineEdit* passwordField() const { return m_password; }
    QLineEdit* chainField() const { return m_chain; }
    QPushButton* signInButton() const { return m_signIn; }

Q_SIGNALS:
    void closeRequested();

private:
    QCoro::Task<> dangNhap();
    QCoro::Task<std::optional<QJsonObject>> pickStore(QJsonArray stores);
    void setBusy(bool busy);
    void refreshLabels();
    void restyle();

    AppServices& m_services;
    PosMau& m_mau;
    std::unique_ptr<DangNhap> m_dangNhap;
    QLabel* m_badge = nullptr;
    QLabel* m_status = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_chain = nullptr;
    QPushButton* m_server = nullptr;
    QFrame* m_errorBox = nullptr;
    QLabel* m_errorIcon = nullptr;
    QLabel* m_errorText = nullptr;
    QPushButton* m_signIn = nullptr;
    QPushButton* m_forgot = nullptr;
    bool m_busy = false;
};

} // namespace kivora
