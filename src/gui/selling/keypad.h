#pragma once

#include <QStringList>
#include <QWidget>

class QPushButton;

namespace kivora {

class Theme;

// A grid of touch keys; each row is a list of key captions. The keys are named "key-" + the
// caption so tests (and screen readers) find them.
class Keypad : public QWidget {
    Q_OBJECT
public:
    Keypad(const QList<QStringList>& rows, const Theme& theme, QWidget* parent = nullptr,
           int keyHeight = 56);
    QPushButton* key(const QString& caption) const;

Q_SIGNALS:
    void pressed(const QString& key);
};

} // namespace kivora
