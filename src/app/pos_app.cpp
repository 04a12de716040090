#include "pos_app.h"

#include "app_services.h"
#include "login_screen.h"
#include "shell/placeholder_page.h"
#include "shell/pos_mau.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace kivora {

PosApp::PosApp(AppServices& services, PosMau& mau, QWidget* parent)
    : QWidget(parent), m_services(services), m_mau(mau) {
    setObjectName(QStringLiteral("root"));
    setAttribute(Qt::WA_StyledBackground);
    new QVBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
    connect(&services, &AppServices::rootRebuildChanged, this, [this] { rebuild(); });
    connect(&mau, &PosMau::changed, this, [this] { restyle(); });
    restyle();
    rebuild();
}

void PosApp::restyle() {
    // On the whole window: dialogs and pages open over it as its children, not the root's.
    window()->setPalette(m_mau.qtPalette());
    window()->setStyleSheet(m_mau.styleSheet());
}

void PosApp::rebuild() {
    m_key = QStringLiteral("root-%1-%2")
                .arg(m_services.session.sessionKey())
                .arg(m_services.rootRebuild());
    if (m_page)
        m_page->deleteLater();
    const Session& s = m_services.session;
    QWidget* page = nullptr;
    if (s.signedIn()) {
        auto* signedIn = new PlaceholderPage(
            QStringLiteral("Signed in\n%1 · %2%3")
                .arg(s.tenQuan().value_or(QStringLiteral("Store")), s.nhanVien(),
                     s.offline() ? QStringLiteral("\n(offline)") : QString()),
            this);
        auto* lock = new QPushButton(QStringLiteral("Lock"), signedIn);
        signedIn->layout()->addWidget(lock);
        connect(lock, &QPushButton::clicked, this, [this] {
            m_services.session.khoaMay();
            m_services.rebuildRoot();
        });
        page = signedIn;
    } else {
        auto* login = new LoginScreen(m_services, m_mau, this);
        connect(login, &LoginScreen::closeRequested, this, &PosApp::closeRequested);
        page = login;
    }
    page->setObjectName(m_key);
    layout()->addWidget(page);
    m_page = page;
}

} // namespace kivora
