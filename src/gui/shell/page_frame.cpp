#include "page_frame.h"

#include "shell/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivora {

namespace {
QString hex(const QColor& c) {
    return c.name(QColor::HexArgb);
}
} // namespace

QPushButton* nutKhung(const QString& text, std::function<void()> action, const PosMau& palette,
                      std::optional<QColor> mau, std::optional<QColor> chu, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QStringLiteral("nutKhung"));
    b->setCursor(Qt::PointingHandCursor);
    // White text, except on the plain fill when the palette makes it light (the light
    // palette's line colour), where white would not read.
    const QColor fill = mau.value_or(palette.bo().line);
    const QColor ink = chu.value_or(mau ? QColor(Qt::white) : PosMau::chuTren(fill));
    b->setStyleSheet(QStringLiteral("QPushButton#nutKhung { background: %1; color: %2; border: "
                                    "none; border-radius: 8px; padding: 10px 20px; font-size: "
                                    "14pt; font-weight: 600; }")
                         .arg(hex(fill), hex(ink)));
    if (action)
        QObject::connect(b, &QPushButton::clicked, b, std::move(action));
    return b;
}

KhungManHinh::KhungManHinh(const QString& title, QList<QWidget*> actions, QWidget* body,
                           const PosMau& palette, QWidget* parent)
    : QWidget(parent) {
    const BoMau& b = palette.bo();
    setObjectName(QStringLiteral("khungManHinh"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#khungManHinh { background: %1; } QFrame#khungHead { "
                                 "background: %2; }")
                      .arg(hex(b.bg), hex(b.panel)));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* head = new QFrame(this);
    head->setObjectName(QStringLiteral("khungHead"));
    auto* row = new QHBoxLayout(head);
    row->setContentsMargins(16, 10, 10, 10);
    row->setSpacing(0);
    auto* t = new QLabel(title, head);
    QFont f = t->font();
    f.setPointSize(17);
    f.setWeight(QFont::Medium);
    t->setFont(f);
    row->addWidget(t, 1);
    for (QWidget* a : actions) {
        a->setParent(head);
        row->addWidget(a);
        row->addSpacing(8);
    }
    m_close = nutKhung(
        QStringLiteral("Close"), [this] { ManHinhDay::dong(this); }, palette, std::nullopt,
        std::nullopt, head);
    row->addWidget(m_close);
    layout->addWidget(head);
    if (body) {
        body->setParent(this);
        layout->addWidget(body, 1);
    }
}

void KhungManHinh::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Back)
        ManHinhDay::dong(this);
    else
        QWidget::keyPressEvent(e);
}

ManHinhDay::ManHinhDay(QWidget* window, QWidget* page) : QWidget(window) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    page->setParent(this);
    layout->addWidget(page);
    setGeometry(window->rect());
    window->installEventFilter(this);
}

void ManHinhDay::dong(QWidget* w, std::optional<QVariant> value) {
    for (; w; w = w->parentWidget())
        if (auto* day = qobject_cast<ManHinhDay*>(w)) {
            if (day->m_answer.given())
                return;
            day->hide();
            day->deleteLater();
            day->m_answer.give(std::move(value));
            return;
        }
}

bool ManHinhDay::eventFilter(QObject* watched, QEvent* e) {
    if (watched == parentWidget() && e->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return false;
}

QCoro::Task<std::optional<QVariant>> moManHinh(QWidget* page, QWidget* context) {
    auto* day = new ManHinhDay(context->window(), page);
    day->show();
    day->raise();
    page->setFocus();
    const auto answer = day->answer();
    co_return co_await answer;
}

} // namespace kivora
