/*
 * The sign-in screen. Account, password and chain code go to a shared SignIn flow, which either
 * shows a readable error or asks the services to rebuild the window root. A side panel offers,
 * downloads and installs a newer version. Every coroutine holds a QPointer to the screen and stops
 * quietly if the screen is destroyed while it waits. The callbacks given to SignIn capture the
 * services instead of the screen. The m_busy flag, set by setBusy, blocks every action that starts
 * work while a sign-in is running.
 */
#include "login_screen.h"

#include "app_services.h"
#include "platform/host_name.h"
#include "shell/simple_dialogs.h"
#include "shell/theme.h"

#include <QCoroSignal>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

namespace kivora {

namespace {
QString withoutScheme(QString address) {
    for (const char* scheme : {"https://", "http://"})
        if (address.startsWith(QLatin1String(scheme)))
            return address.mid(int(qstrlen(scheme)));
    return address;
}
} // namespace

LoginScreen::LoginScreen(AppServices& services, Theme& theme, QWidget* parent)
    : QWidget(parent), m_services(services), m_theme(theme) {
    // A sign-in may outlive this screen (a rebuild of the window while it waits): what it
    // calls back holds the services, not the screen.
    AppServices* sv = &services;
    // The flow is held by a shared_ptr so that signIn() can keep it alive past this screen. It
    // gets three callbacks: open the store database, stamp that database with the store, and ask
    // the user to pick among several stores. The picker goes through a QPointer, so once the
    // screen is gone it answers "no choice" instead of touching freed memory.
    m_signInFlow = std::make_shared<SignIn>(
        *services.api, services.session, services.config, hostName(),
        [sv](qint64 b, qint64 f) { return sv->openStoreDatabase(b, f); },
        [sv](qint64 b, qint64 f) { return sv->db->setStoreStamp(b, f); },
        [self = QPointer<LoginScreen>(this)](QJsonArray stores) {
            return pickStoreIfShown(self, std::move(stores));
        });

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 12, 24, 12);

    // The close button floats in the corner (placed in resizeEvent), taking no row of its own:
    // the form with an error and the update panel must still fit a 720-pixel screen.
    m_close = new QPushButton(QStringLiteral("✕"), this);
    m_close->setToolTip(QStringLiteral("Close the application"));
    m_close->setFixedSize(56, 56);
    connect(m_close, &QPushButton::clicked, this, &LoginScreen::closeRequested);
    // A stretch factor of 1 here and 2 after the column puts one third of the free height above
    // the form and two thirds below it.
    outer->addStretch(1);

    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    m_badge = new QLabel(QStringLiteral("K"), this);
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->setFixedSize(64, 64);
    column->addWidget(m_badge, 0, Qt::AlignHCenter);
    auto* brand = new QLabel(QStringLiteral("KIVORA"), this);
    brand->setStyleSheet(QStringLiteral("font-size:34px; font-weight:800; letter-spacing:6px;"));
    column->addWidget(brand, 0, Qt::AlignHCenter);
    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::PlainText); // the store's name as the server gave it
    column->addWidget(m_status, 0, Qt::AlignHCenter);

    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("card"));
    card->setFixedWidth(520);
    auto* form = new QVBoxLayout(card);
    form->setContentsMargins(20, 16, 20, 16);
    form->setSpacing(10);
    m_user = new QLineEdit(card);
    m_user->setPlaceholderText(QStringLiteral("Account"));
    // Prefilled from the session's saved login name, or left empty when there is none. The same
    // applies to the chain code below.
    m_user->setText(services.session.loginName().value_or(QString()));
    m_password = new QLineEdit(card);
    m_password->setPlaceholderText(QStringLiteral("Password"));
    m_password->setEchoMode(QLineEdit::Password);
    auto* chainRow = new QHBoxLayout;
    m_chain = new QLineEdit(card);
    m_chain->setPlaceholderText(QStringLiteral("Chain code (e.g. 4712)"));
    // Only a hint to input methods such as on-screen keyboards; typed text is not filtered to
    // digits.
    m_chain->setInputMethodHints(Qt::ImhDigitsOnly);
    m_chain->setText(services.session.chainCode().value_or(QString()));
    // Its text, the address without its scheme, and its tooltip are set in refreshLabels.
    m_server = new QPushButton(card);
    m_server->setFlat(true);
    chainRow->addWidget(m_chain, 1);
    chainRow->addWidget(m_server);
    form->addWidget(m_user);
    form->addWidget(m_password);
    form->addLayout(chainRow);
    column->addWidget(card, 0, Qt::AlignHCenter);

    m_errorBox = new QFrame(this);
    m_errorBox->setFixedWidth(520);
    auto* errorRow = new QHBoxLayout(m_errorBox);
    m_errorIcon = new QLabel(m_errorBox);
    m_errorIcon->setStyleSheet(QStringLiteral("font-size:26px;"));
    m_errorText = new QLabel(m_errorBox);
    m_errorText->setWordWrap(true);
    m_errorText->setFixedWidth(440); // lets the box grow to the wrapped text's height
    // Rich text because showError builds HTML in which every piece it inserts is escaped first.
    m_errorText->setTextFormat(Qt::RichText);
    errorRow->addWidget(m_errorIcon, 0, Qt::AlignTop);
    errorRow->addWidget(m_errorText, 1);
    m_errorBox->hide();
    column->addWidget(m_errorBox, 0, Qt::AlignHCenter);

    m_updatePanel = new QFrame(this);
    m_updatePanel->setObjectName(QStringLiteral("card"));
    m_updatePanel->setFixedWidth(520);
    auto* up = new QHBoxLayout(m_updatePanel);
    up->setContentsMargins(16, 10, 12, 10);
    auto* upText = new QVBoxLayout;
    upText->setSpacing(2);
    // The version and its notes are the update server's words, shown as written.
    m_updateTitle = new QLabel(m_updatePanel);
    m_updateTitle->setTextFormat(Qt::PlainText);
    m_updateTitle->setStyleSheet(QStringLiteral("font-size:17px; font-weight:700;"));
    m_updateTitle->setWordWrap(true);
    m_updateTitle->setFixedWidth(250);
    m_updateText = new QLabel(m_updatePanel);
    m_updateText->setTextFormat(Qt::PlainText);
    m_updateText->setWordWrap(true);
    m_updateText->setFixedWidth(250);
    m_updateProgress = new QLabel(m_updatePanel);
    m_updateLater = new QPushButton(QStringLiteral("Later"), m_updatePanel);
    m_updateNow = new QPushButton(QStringLiteral("Update now"), m_updatePanel);
    upText->addWidget(m_updateTitle);
    upText->addWidget(m_updateText);
    upText->addWidget(m_updateProgress);
    up->addLayout(upText, 1);
    up->addWidget(m_updateLater, 0, Qt::AlignVCenter);
    up->addWidget(m_updateNow, 0, Qt::AlignVCenter);
    // Stays hidden until checkForUpdate finds a version. Later only hides it again, and m_update
    // keeps the found version.
    m_updatePanel->hide();
    column->addWidget(m_updatePanel, 0, Qt::AlignHCenter);
    connect(m_updateLater, &QPushButton::clicked, m_updatePanel, &QWidget::hide);
    // Both buttons do nothing while a sign-in runs, even though setBusy only disables the update
    // button and not the server button's clicks.
    connect(m_updateNow, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            updateNow();
    });
    connect(m_server, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            changeServer();
    });

    m_signIn = new QPushButton(QStringLiteral("SIGN IN"), this);
    m_signIn->setFixedSize(520, 60);
    column->addWidget(m_signIn, 0, Qt::AlignHCenter);
    m_forgot = new QPushButton(QStringLiteral("Forgot password"), this);
    m_forgot->setFlat(true);
    column->addWidget(m_forgot, 0, Qt::AlignHCenter);
    outer->addLayout(column);
    outer->addStretch(2);

    // Pressing Enter moves focus from account to password to chain code, and Enter in the chain
    // code field signs in.
    connect(m_user, &QLineEdit::returnPressed, m_password, qOverload<>(&QWidget::setFocus));
    connect(m_password, &QLineEdit::returnPressed, m_chain, qOverload<>(&QWidget::setFocus));
    connect(m_chain, &QLineEdit::returnPressed, this, [this] {
        if (!m_busy)
            signIn();
    });
    connect(m_signIn, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            signIn();
    });
    connect(m_forgot, &QPushButton::clicked, this, [this] {
        showInfo(this, QStringLiteral("Forgot password"),
                 QStringLiteral("Passwords are reset by the chain manager on the admin web. "
                                "The POS cannot reset them itself."),
                 m_theme);
    });
    refreshLabels();
    restyle();
    connect(&theme, &Theme::changed, this, [this] { restyle(); });
    // Deferred to the event loop so focus is set after the screen is built and placed. The
    // password field gets it because the account may already be filled in.
    QTimer::singleShot(0, m_password, qOverload<>(&QWidget::setFocus));
    // A screen that is never painted (kept hidden) still looks for a newer version.
    QTimer::singleShot(kUpdateCheckLatestMs, this, [this] { afterFirstFrame(); });
}

// Only the first paint schedules the update check, and it does so for the next turn of the event
// loop, after the frame is drawn. Later paints only draw.
void LoginScreen::paintEvent(QPaintEvent* e) {
    QWidget::paintEvent(e);
    if (!m_firstFrameSeen)
        QTimer::singleShot(0, this, [this] { afterFirstFrame(); });
    m_firstFrameSeen = true;
}

void LoginScreen::afterFirstFrame() {
    // The update check starts the TLS library (about a third of the start-up's work): it
    // waits until the screen is on the glass.
    if (std::exchange(m_updateCheckStarted, true))
        return;
    // Not awaited. The check runs on its own and guards itself against the screen going away.
    [[maybe_unused]] auto t = checkForUpdate();
}

LoginScreen::~LoginScreen() = default;

void LoginScreen::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The close button sits outside any layout, so it is placed by hand 16 px from the right edge
    // and 12 px from the top. For example, at a width of 1280 it goes to x = 1280 − 56 − 16 =
    // 1208. Raising it keeps it above the laid-out widgets.
    m_close->move(width() - m_close->width() - 16, 12);
    m_close->raise();
}

// Turns the theme palette into #AARRGGBB style sheets. It runs once at construction and again on
// every Theme::changed.
void LoginScreen::restyle() {
    const Palette& palette = m_theme.palette();
    const auto hex = [](const QColor& c) { return c.name(QColor::HexArgb); };
    m_badge->setStyleSheet(QStringLiteral("background:%1; color:%2; border-radius:32px; "
                                          "font-size:32px; font-weight:800;")
                               .arg(hex(palette.accent), hex(Theme::textOn(palette.accent))));
    m_status->setStyleSheet(QStringLiteral("color:%1; font-size:15px;").arg(hex(palette.text60)));
    m_server->setStyleSheet(QStringLiteral("QPushButton { background:transparent; border:none; "
                                           "color:%1; font-size:13px; }")
                                .arg(hex(palette.text54)));
    m_errorBox->setStyleSheet(QStringLiteral("QFrame { background:%1; border-radius:12px; } "
                                             "QLabel { color:%2; font-size:15px; }")
                                  .arg(hex(palette.errorBackground), hex(palette.text)));
    m_signIn->setStyleSheet(
        QStringLiteral("QPushButton { background:%1; color:%2; font-size:20px; "
                       "font-weight:700; border:none; border-radius:12px; }"
                       "QPushButton:disabled { background:%3; }")
            .arg(hex(palette.accent), hex(Theme::textOn(palette.accent)), hex(palette.tileHover)));
    m_forgot->setStyleSheet(QStringLiteral("QPushButton { background:transparent; border:none; "
                                           "color:%1; font-size:16px; }")
                                .arg(hex(palette.accent)));
}

void LoginScreen::refreshLabels() {
    // Called again after changeServer saves an address, so the button shows the new one. The
    // address only takes effect after a restart.
    m_status->setText(storeStatusLine(m_services.session, QStringLiteral(KIVORA_VERSION)));
    const QString address = m_services.config.baseUrl();
    m_server->setText(withoutScheme(address));
    m_server->setToolTip(QStringLiteral("Server: %1\nClick to change").arg(address));
}

void LoginScreen::setBusy(bool busy) {
    // Each click and Enter handler checks m_busy, so disabling the buttons is not the only guard.
    m_busy = busy;
    m_signIn->setEnabled(!busy);
    m_signIn->setText(busy ? QStringLiteral("…") : QStringLiteral("SIGN IN"));
    m_forgot->setEnabled(!busy);
    m_server->setEnabled(!busy);
    m_updateNow->setEnabled(!busy);
}

void LoginScreen::showError(const ReadableError& e) {
    // A satellite icon when the error is a network outage, a warning sign otherwise. The message
    // is bold, and the advice and a grey detail each go on their own line.
    m_errorIcon->setText(e.networkDown() ? QStringLiteral("📡") : QStringLiteral("⚠"));
    // Each server or error text is HTML-escaped, so it shows as written instead of being read as
    // markup.
    QString html = QStringLiteral("<b>%1</b>").arg(e.message.toHtmlEscaped());
    if (e.advice)
        html += QStringLiteral("<br>%1").arg(e.advice->toHtmlEscaped());
    if (e.detail)
        html += QStringLiteral("<br><small style='color:gray'>%1</small>")
                    .arg(e.detail->toHtmlEscaped());
    m_errorText->setText(html);
    m_errorBox->show();
}

QCoro::Task<> LoginScreen::signIn() {
    QPointer<LoginScreen> self(this);
    setBusy(true);
    m_errorBox->hide();
    // The flow and the services are copied before the first wait, because after it `this` may
    // already be deleted.
    const std::shared_ptr<SignIn> signIn = m_signInFlow;
    AppServices* services = &m_services;
    const SignInResult r =
        co_await signIn->signIn(m_user->text(), m_password->text(), m_chain->text());
    // If the screen is gone, a successful sign-in still asks the services for the new root,
    // through the copied pointer.
    if (!self) {
        // The window was rebuilt while signing in: it shows the selling screen now.
        if (r.signedIn)
            services->rebuildRoot();
        co_return;
    }
    if (r.signedIn) {
        setBusy(false);
        // rebuildRoot bumps the counter and emits rootRebuildChanged. The screen does not switch
        // views itself.
        m_services.rebuildRoot();
        co_return;
    }
    // The result's flags are independent: an error can come with or without clearing or focusing
    // the password.
    if (r.error)
        showError(*r.error);
    if (r.clearPassword)
        m_password->clear();
    if (r.focusPassword)
        m_password->setFocus();
    setBusy(false);
}

QCoro::Task<> LoginScreen::checkForUpdate() {
    QPointer<LoginScreen> self(this);
    auto found = co_await m_services.updater->check();
    // Nothing is shown when no version was found or when the screen was destroyed during the
    // check.
    if (!self || !found)
        co_return;
    m_update = found;
    showUpdate();
}

void LoginScreen::showUpdate() {
    if (!m_update)
        return;
    m_updateTitle->setText(QStringLiteral("Update available — version ") + m_update->version);
    m_updateText->setText(
        m_update->notes.isEmpty()
            ? QStringLiteral("Installing takes about a minute and closes the POS. "
                             "Do this before the shift starts, not during service.")
            : m_update->notes);
    // A negative m_percent means no download is running, so the Later and Update now buttons show.
    // From 0 up, the progress line replaces them.
    const bool downloading = m_percent >= 0;
    m_updateLater->setVisible(!downloading);
    m_updateNow->setVisible(!downloading);
    m_updateProgress->setVisible(downloading);
    // Below 100 the line shows the percentage, for example "Downloading… 42%". At 100 the file is
    // downloaded and being verified.
    m_updateProgress->setText(m_percent < 100
                                  ? QStringLiteral("Downloading… %1%").arg(m_percent)
                                  : QStringLiteral("Checking the file, then installing…"));
    m_updatePanel->show();
}

QCoro::Task<> LoginScreen::updateNow() {
    if (!m_update)
        co_return;
    QPointer<LoginScreen> self(this);
    m_percent = 0;
    m_errorBox->hide();
    showUpdate();
    // The progress callback may run after the screen is gone, so it goes through the QPointer too.
    const auto file =
        co_await m_services.updater->download(*m_update, [self](qint64 got, qint64 total) {
            if (self && total > 0) {
                // Computed in 64 bits before narrowing: 1500 of 6000 bytes gives 150000 / 6000 =
                // 25. A total of 0 or less, meaning an unknown size, skips the update so there is
                // no division by zero.
                self->m_percent = int(got * 100 / total);
                self->showUpdate();
            }
        });
    if (!self)
        co_return;
    // A failed download puts the buttons back by setting m_percent to −1, so the user can try
    // again or choose Later.
    if (!file) {
        m_percent = -1;
        showUpdate();
        showError(ReadableError{
            QStringLiteral("UPDATE_FAILED"), QStringLiteral("The update could not be downloaded."),
            QStringLiteral("The file was incomplete or did not match its checksum. You can keep "
                           "working on this version; it will try again next time."),
            std::nullopt});
        co_return;
    }
    m_percent = 100;
    showUpdate();
    // On success the application is asked to close through closeRequested, the same signal as the
    // close button.
    if (m_services.updater->installAndQuit(*file)) {
        Q_EMIT closeRequested();
        co_return;
    }
    // The installer did not start, so the panel returns to its offer state and an error is shown.
    m_percent = -1;
    showUpdate();
    showError(ReadableError{QStringLiteral("UPDATE_FAILED"),
                            QStringLiteral("The installer could not be started."), std::nullopt,
                            std::nullopt});
}

QCoro::Task<> LoginScreen::changeServer() {
    // The dialog is opened without blocking, and the coroutine waits for its finished signal. Only
    // Reset, Save or Enter set `result`; Cancel or closing the window leave it empty, and nothing
    // changes.
    QPointer<QDialog> dialog = new QDialog(this);
    dialog->setWindowTitle(QStringLiteral("Server address"));
    dialog->setMinimumWidth(560);
    auto* layout = new QVBoxLayout(dialog);
    auto* title = new QLabel(QStringLiteral("Server address"), dialog);
    title->setStyleSheet(QStringLiteral("font-size:20px; font-weight:700;"));
    auto* field = new QLineEdit(m_services.config.baseUrl(), dialog);
    field->setPlaceholderText(m_services.config.defaultAddress());
    auto* note =
        new QLabel(QStringLiteral("Only change this if the chain manager told you to. A wrong "
                                  "address stops this POS from selling."),
                   dialog);
    note->setWordWrap(true);
    auto* buttons = new QHBoxLayout;
    auto* reset = new QPushButton(QStringLiteral("Reset to default"), dialog);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    auto* save = new QPushButton(QStringLiteral("Save"), dialog);
    buttons->addWidget(reset);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    layout->addWidget(title);
    layout->addWidget(field);
    layout->addWidget(note);
    layout->addLayout(buttons);
    std::optional<QString> result;
    // `result` lives in this coroutine's frame, which stays alive while it waits on finished, so
    // these lambdas can write into it by reference.
    const auto closeWith = [&result, dialog](std::optional<QString> value) {
        result = std::move(value);
        dialog->accept();
    };
    connect(reset, &QPushButton::clicked, dialog,
            [=, this] { closeWith(m_services.config.defaultAddress()); });
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(save, &QPushButton::clicked, dialog, [=] { closeWith(field->text()); });
    connect(field, &QLineEdit::returnPressed, dialog, [=] { closeWith(field->text()); });
    field->setFocus();
    dialog->open();
    QPointer<LoginScreen> self(this);
    co_await qCoro(dialog.data(), &QDialog::finished);
    // The QPointer is null if the dialog was already deleted along with its parent screen.
    if (dialog)
        dialog->deleteLater();
    if (!self || !result)
        co_return;
    // The message shows the address as Config returned it from setAddress, not the raw text that
    // was typed.
    const QString address = m_services.config.setAddress(*result);
    refreshLabels();
    auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Server changed"),
                                QStringLiteral("The POS now points at:\n%1\n\nClose and open the "
                                               "application again for this to take effect.")
                                    .arg(address),
                                QMessageBox::Close, this);
    // Opened without blocking and deleted once the user closes it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

QCoro::Task<std::optional<QJsonObject>> LoginScreen::pickStoreIfShown(QPointer<LoginScreen> screen,
                                                                      QJsonArray stores) {
    // When the screen is gone, "no store chosen" goes back to the sign-in flow instead of showing
    // a picker.
    if (!screen)
        co_return std::nullopt;
    co_return co_await screen->pickStore(std::move(stores));
}

QCoro::Task<std::optional<QJsonObject>> LoginScreen::pickStore(QJsonArray stores) {
    // Delegates to the shared store picker, parented to this screen and drawn with its theme.
    return kivora::pickStore(this, std::move(stores), m_theme);
}

} // namespace kivora
