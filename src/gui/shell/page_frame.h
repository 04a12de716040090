#pragma once

#ifndef Q_MOC_RUN // moc cannot read the coroutine header
#include "answer.h"
#endif

#include <QColor>
#include <QCoroTask>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

class QPushButton;

namespace kivora {

class PosMau;

// A frame button: the text on a rounded fill (the palette's line colour unless `mau`), white
// unless `chu`.
QPushButton* nutKhung(const QString& text, std::function<void()> action, const PosMau& palette,
                      std::optional<QColor> mau = std::nullopt,
                      std::optional<QColor> chu = std::nullopt, QWidget* parent = nullptr);

// The frame of a full-screen page: a header (title, the actions, "Close") over the body.
class KhungManHinh : public QWidget {
    Q_OBJECT
public:
    KhungManHinh(const QString& title, QList<QWidget*> actions, QWidget* body,
                 const PosMau& palette, QWidget* parent = nullptr);
    QPushButton* closeButton() const { return m_close; }

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    QPushButton* m_close;
};

// A page shown over the whole window until it is left.
class ManHinhDay : public QWidget {
    Q_OBJECT
public:
    ManHinhDay(QWidget* window, QWidget* page);
    // Leaves the page holding `w` with `value` (nothing: Close or back).
    static void dong(QWidget* w, std::optional<QVariant> value = std::nullopt);
    Answer<std::optional<QVariant>> answer() const { return m_answer; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    Answer<std::optional<QVariant>> m_answer;
};

// Shows `page` (taken over) as a full-screen page; completes with the value it closed with.
QCoro::Task<std::optional<QVariant>> moManHinh(QWidget* page, QWidget* context);

} // namespace kivora
