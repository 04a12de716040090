#pragma once

#include <QString>

class QFrame;

namespace kivora {

class Theme;

// "QUICK ACCESS": six groups of buttons; a button closes the dialog with its key (the
// button's own caption), and the screen runs it.
QFrame* quickAccessForm(const Theme& theme);

} // namespace kivora
