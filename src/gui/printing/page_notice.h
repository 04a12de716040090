#pragma once

#include <QLabel>
#include <QTimer>

namespace kivora {

class Theme;

// A page's own message strip over the bottom of the page: one outcome at a time, held for as
// long as the page asks.
class PageNotice : public QLabel {
    Q_OBJECT
public:
    PageNotice(const Theme& theme, QWidget* parent = nullptr);
    void say(const QString& text, int ms = 3000);

private:
    QTimer m_hide;
};

} // namespace kivora
