/*
 * Holds one page at a time in a margin-free layout. On each rootRebuildChanged, rebuild swaps in a
 * selling screen when the session is signed in, otherwise a sign-in screen. Theme changes restyle
 * the whole window. The selling screen's lock, quit and pole-display hooks lead back to this
 * class.
 */
#include "pos_app.h"

#include "app_services.h"
#include "login_screen.h"
#include "selling/pos_screen.h"
#include "shell/button_paint_cache.h"
#include "shell/theme.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace kivora {

PosApp::PosApp(AppServices& services, Theme& theme, QWidget* parent)
    : QWidget(parent), m_services(services), m_theme(theme) {
    ButtonPaintCache::install();
    setObjectName(QStringLiteral("root"));
    setAttribute(Qt::WA_StyledBackground);
    new QVBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
    connect(&services, &AppServices::rootRebuildChanged, this, [this] { rebuild(); });
    connect(&theme, &Theme::changed, this, [this] { restyle(); });
    // Styled before the first page is built, so that page never shows unstyled.
    restyle();
    rebuild();
}

void PosApp::restyle() {
    // On the whole window: dialogs and pages open over it as its children, not the root's.
    window()->setPalette(m_theme.qtPalette());
    window()->setStyleSheet(m_theme.styleSheet());
}

QWidget* PosApp::sellingScreen() {
    AppServices& sv = m_services;
    auto* screen =
        new PosScreen({*sv.db, sv.session, *sv.clock, *sv.launcher, sv.api.get(), sv.sync.get(),
                       &sv.journal, sv.storeDocuments.get(), sv.images.get(), sv.config.baseUrl(),
                       sv.relay.get(), sv.pole.get()},
                      m_theme, this);
    SellingCore& core = screen->core();
    // Lock: the core has saved the tables; the session closes and the sign-in screen returns.
    core.state.lockTill = [this] {
        m_services.session.lock();
        m_services.rebuildRoot();
    };
    core.sessionActions.quitApp = [this] { Q_EMIT closeRequested(); };
    PoleDisplay* pole = sv.pole.get();
    // The pole pointer may be null when no pole display is set up, hence the check on each call.
    core.state.poleDisplay = [pole](const QString& line1, const QString& line2) {
        if (pole)
            pole->showTotal(line1, line2);
    };
    // The started tasks are not awaited; the page is returned at once.
    [[maybe_unused]] auto start = screen->start(m_timers);
    if (sv.relay) [[maybe_unused]]
        auto relay = sv.relay->startIfAuto();
    if (sv.pole) [[maybe_unused]]
        auto display = sv.pole->load();
    return screen;
}

void PosApp::rebuild() {
    // For example, session key "abc" and rootRebuild 3 give "root-abc-3", so pages from different
    // rebuilds carry different names.
    m_key = QStringLiteral("root-%1-%2")
                .arg(m_services.session.sessionKey())
                .arg(m_services.rootRebuild());
    // deleteLater, not delete: a rebuild can be triggered from inside the old page (lockTill runs
    // from its core), which must outlive that call.
    if (m_page)
        m_page->deleteLater();
    const Session& s = m_services.session;
    QWidget* page = nullptr;
    if (s.signedIn()) {
        page = sellingScreen();
    } else {
        auto* login = new LoginScreen(m_services, m_theme, this);
        // Forwarded so the window's owner hears a close asked from the sign-in screen.
        connect(login, &LoginScreen::closeRequested, this, &PosApp::closeRequested);
        page = login;
    }
    page->setObjectName(m_key);
    layout()->addWidget(page);
    m_page = page;
}

} // namespace kivora
