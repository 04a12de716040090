#pragma once

#include <QCheckBox>

namespace kivora {

// A check box that takes a tap anywhere on itself, not only on its small box and caption, so
// a 44-pixel target really is one.
class TouchCheck : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

} // namespace kivora
