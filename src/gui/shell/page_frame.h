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

class Theme;

// A frame button: the text on a rounded fill (the palette's line colour unless `fillColour`), white
// unless `textColour`.
QPushButton* frameButton(const QString& text, std::function<void()> action, const Theme& theme,
                         std::optional<QColor> fillColour = std::nullopt,
                         std::optional<QColor> textColour = std::nullopt,
                         QWidget* parent = nullptr);

// The frame of a full-screen page: a header (title, the actions, "Close") over the body.
class PageFrame : public QWidget {
    Q_OBJECT
public:
    PageFrame(const QString& title, QList<QWidget*> actions, QWidget* body, const Theme& theme,
              QWidget* parent = nullptr);
    QPushButton* closeButton() const { return m_close; }

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    QPushButton* m_close;
};

// A page shown over the whole window until it is left.
class FullScreenPage : public QWidget {
    Q_OBJECT
public:
    FullScreenPage(QWidget* window, QWidget* page);
    // Leaves the page holding `w` with `value` (nothing: Close or back).
    static void leave(QWidget* w, std::optional<QVariant> value = std::nullopt);
    Answer<std::optional<QVariant>> answer() const { return m_answer; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    Answer<std::optional<QVariant>> m_answer;
};

// Shows `page` (taken over) as a full-screen page; completes with the value it closed with.
QCoro::Task<std::optional<QVariant>> showPage(QWidget* page, QWidget* context);

} // namespace kivora
