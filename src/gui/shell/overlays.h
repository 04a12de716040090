#pragma once

#ifndef Q_MOC_RUN // moc cannot read the coroutine header
#include "answer.h"
#endif

#include <QColor>
#include <QCoroTask>
#include <QRect>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

namespace kivora {

// The 55 % black barrier with one dialog in its middle, over the whole window.
class DialogBarrier : public QWidget {
    Q_OBJECT
public:
    DialogBarrier(QWidget* window, QWidget* dialog, bool dismissible);
    // Closes the barrier holding `dialog` with `value` (nothing: dismissed).
    static void finish(QWidget* dialog, std::optional<QVariant> value = std::nullopt);
    void close(std::optional<QVariant> value);
    Answer<std::optional<QVariant>> answer() const { return m_answer; }
    QWidget* dialog() const { return m_dialog; }
    // For `ms`, the barrier takes every tap but draws nothing, and the dialog stays hidden: the
    // window keeps its last frame. For a wait that is usually over before anyone could read
    // its dialog. `fill`, when given, runs just before the dialog is shown (to build its
    // content only when it is needed).
    void stayQuietFor(int ms, std::function<void()> fill = {});

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void place();
    void setQuiet(bool quiet);

    QWidget* m_dialog;
    bool m_quiet = false;
    bool m_dismissible;
    Answer<std::optional<QVariant>> m_answer;
};

// Opens `dialog` (taken over) over the window of `context`; completes with the value the dialog
// closed with, or nothing when the barrier was tapped (only when `dismissible`).
QCoro::Task<std::optional<QVariant>> showDialog(QWidget* context, QWidget* dialog,
                                                bool dismissible = true);

// One item of the quick menu: a row when it has a key, content or is selectable, else a
// separator.
struct MenuItem {
    std::optional<QString> key;
    QWidget* content = nullptr; // the row (taken over); a text row when null
    QString text;
    bool selectable = true;
};

// Where the quick menu goes: under the anchor (2 below), right edges aligned, 260 wide, at
// most down to 16 above the bottom of the screen.
QRect menuPlacement(const std::optional<QRect>& anchor, const QSize& screen, int contentHeight);

// The anchored quick menu; completes with the chosen key, or nothing on a tap outside.
QCoro::Task<std::optional<QString>> quickMenu(QWidget* context, QList<MenuItem> items,
                                              const QColor& fill, QWidget* anchor,
                                              const QColor& line);

} // namespace kivora
