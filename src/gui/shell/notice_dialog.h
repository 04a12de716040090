#pragma once

#include "shell/notice.h"

#include <QCoroTask>
#include <QFrame>
#include <QList>
#include <QSet>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kivora {

class Theme;

// The notices from head office; "Close" stays dimmed until every notice that must be
// confirmed has been confirmed.
class NoticeDialog : public QFrame {
    Q_OBJECT
public:
    NoticeDialog(QList<Notice> notices, const Theme& theme, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QPushButton* closeButton() const { return m_close; }
    QLabel* strip() const { return m_strip; }
    // The "I have read this" button of notice `i`, when it still shows one.
    QPushButton* confirmButton(int i) const;
    const QSet<qint64>& read() const { return m_read; }
    int waiting() const;

Q_SIGNALS:
    void finished(QList<qint64> readIds);

private:
    void confirm(int i);
    void refresh();

    QList<Notice> m_notices;
    const Theme& m_theme;
    QSet<qint64> m_read;
    QPushButton* m_close;
    QLabel* m_strip;
    QList<QPushButton*> m_confirm;
    QList<QWidget*> m_confirmed;
};

// Shows the notices (not dismissible) and completes with the ids the staff have read; at once
// with none when there are no notices.
QCoro::Task<QList<qint64>> showNoticeDialog(QWidget* context, QList<Notice> notices,
                                            const Theme& theme);

} // namespace kivora
