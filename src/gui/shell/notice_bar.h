#pragma once

#include <QFrame>
#include <QTimer>

class QLabel;

namespace kivora {

class Theme;

// The message bar at the bottom of the window: one short outcome at a time for 2 seconds,
// drawn above any open dialog.
class NoticeBar : public QFrame {
    Q_OBJECT
public:
    static constexpr int kShowMs = 2000;

    NoticeBar(QWidget* window, const Theme& theme);
    void show(const QString& text);
    QString text() const;
    // Keeps the bar above dialogs opened after it.
    void keepOnTop();

Q_SIGNALS:
    // Each notice as it is shown (it hides itself after kShowMs).
    void shown(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void place();

    void restyle();

    const Theme& m_theme;
    QLabel* m_text;
    QTimer m_hide;
};

} // namespace kivora
