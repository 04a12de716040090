#pragma once

#include <QWidget>

namespace kivora {

// Shown while the till has no screen for its state yet.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderPage(const QString& text, QWidget* parent = nullptr);
};

} // namespace kivora
