#pragma once

#include "api/readable_error.h"
#include "shell/sign_in.h"
#include "sync/self_update.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <memory>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kivora {

class AppServices;
class Theme;

// The first screen after every start and every lock: registers the device and signs a staff
// member in, online or from the stored password when the server cannot be reached.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    LoginScreen(AppServices& services, Theme& theme, QWidget* parent = nullptr);
    ~LoginScreen() override;

    // For tests and screenshots.
    void showError(const ReadableError& error);
    QLineEdit* accountField() const { return m_user; }
    QLineEdit* passwordField() const { return m_password; }
    QLineEdit* chainField() const { return m_chain; }
    QPushButton* signInButton() const { return m_signIn; }

    // The update panel (shown when a newer version is known).
    QWidget* updatePanel() const { return m_updatePanel; }
    QCoro::Task<> checkForUpdate();

Q_SIGNALS:
    void closeRequested();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void afterFirstFrame();
    QCoro::Task<> changeServer();
    QCoro::Task<> updateNow();
    void showUpdate();
    QCoro::Task<> signIn();
    QCoro::Task<std::optional<QJsonObject>> pickStore(QJsonArray stores);
    // The store picker, or "Later" when the screen is gone before the question.
    static QCoro::Task<std::optional<QJsonObject>> pickStoreIfShown(QPointer<LoginScreen> screen,
                                                                    QJsonArray stores);
    void setBusy(bool busy);
    void refreshLabels();
    void restyle();

    AppServices& m_services;
    Theme& m_theme;
    // Shared with a running sign-in, which finishes even when the screen is rebuilt under it.
    std::shared_ptr<SignIn> m_signInFlow;
    static constexpr int kUpdateCheckLatestMs = 2000;
    bool m_firstFrameSeen = false;
    bool m_updateCheckStarted = false;
    QPushButton* m_close = nullptr;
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
    QWidget* m_updatePanel = nullptr;
    QLabel* m_updateTitle = nullptr;
    QLabel* m_updateText = nullptr;
    QLabel* m_updateProgress = nullptr;
    QPushButton* m_updateNow = nullptr;
    QPushButton* m_updateLater = nullptr;
    std::optional<UpdateRecord> m_update;
    int m_percent = -1;
    bool m_busy = false;
};

} // namespace kivora
