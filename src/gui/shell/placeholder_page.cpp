/*
 * Shows one centred, word-wrapped text in a large font across the page.
 */
#include "placeholder_page.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kivora {

PlaceholderPage::PlaceholderPage(const QString& text, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(text, this);
    label->setAlignment(Qt::AlignCenter);
    // Long text wraps within the page width instead of widening it.
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPointSize(20);
    label->setFont(f);
    layout->addWidget(label);
}

} // namespace kivora
