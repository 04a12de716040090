#pragma once

#include "selling/quick_add.h"

#include <QCoroTask>
#include <QFrame>
#include <functional>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kivora {

class Theme;
class SellingState;

// The dialog frame of the quick-add forms: the form's icon and title in capitals with a close
// button, the body, a message strip (red for an error, green after a save), and the buttons
// aligned right.
class QuickAddFrame : public QFrame {
    Q_OBJECT
public:
    QuickAddFrame(const Theme& theme, const QString& icon, const QString& title, int width,
                  QWidget* parent = nullptr);
    QVBoxLayout* body() const { return m_body; }
    QHBoxLayout* buttons() const { return m_buttons; }
    QPushButton* closeButton() const { return m_close; }
    void setError(const QString& text);
    void setSaved(const QString& text);
    void clearMessage();

    // A row: the label column (a red " *" after a required label) and the field, with an
    // optional note under the field.
    void addRow(const QString& label, QWidget* field, bool required = false,
                const QString& note = QString());
    // The same row as a widget of its own, for rows that come and go (a form's tabs).
    QWidget* row(const QString& label, QWidget* field, bool required = false,
                 const QString& note = QString());
    // A one-line field; `numbers`: a decimal keyboard and only 0–9 and "." accepted.
    QLineEdit* field(const QString& name, const QString& hint = QString(), bool numbers = false);
    // A drop-down of "— none —" and the entries; `current` is chosen when it is among them.
    QComboBox* choose(const QString& name, const QList<ChoiceEntry>& items,
                      std::optional<qint64> current);
    QCheckBox* tick(const QString& name, const QString& caption);
    // A push button of the button row; the main one is bold on blue.
    QPushButton* button(const QString& name, const QString& text, bool main);
    // Shows the main button's spinner and holds every button while a save runs.
    void setSaving(bool saving);
    // Grows or shrinks the dialog around what it shows now (a message strip, another tab),
    // centred over the window again.
    void fit();

    const Theme& theme() const { return m_theme; }

private:
    const Theme& m_theme;
    QVBoxLayout* m_body;
    QLabel* m_strip;
    QHBoxLayout* m_buttons;
    QPushButton* m_close;
    QList<QPushButton*> m_actions;
    QHash<QPushButton*, QString> m_texts;
};

// The id a drop-down of `choose` holds, if any.
std::optional<qint64> chosenId(const QComboBox* box);

// Load then use: loads the catalogue options first (a spinner and "Close"); on failure says
// the form needs the server, with "Try again" and "Close"; on success the form that `build`
// makes takes its place. The dialog answers what the form closes it with.
class QuickAddLoader : public QFrame {
    Q_OBJECT
public:
    using Build = std::function<QWidget*(const CatalogueOptions&)>;
    QuickAddLoader(const Theme& theme, SellingState& s, const QString& icon, const QString& title,
                   Build build);
    void load();

private:
    QCoro::Task<> loadOptions();
    void show(QWidget* page);

    const Theme& m_theme;
    SellingState& m_s;
    QString m_icon, m_title;
    Build m_build;
    QWidget* m_page = nullptr;
};

} // namespace kivora
