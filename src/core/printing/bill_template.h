#pragma once

#include <QList>
#include <QString>

namespace kivora {

// One line of the bill template.
struct TemplateLine {
    QString key;
    QString label;
    bool shown = false;
    bool hasOwnText = false; // fixed per key, never stored
    QString text;
    QString align = QStringLiteral("trai");
    bool bold = false;
    bool large = false;

    // Lines that print as one aligned text of their own.
    bool standsAlone() const;
    bool operator==(const TemplateLine&) const = default;
};

// The store's bill template: which pieces of the bill print, in a fixed order.
struct BillTemplate {
    QString paper = QStringLiteral("K80");
    QString fontSize = QStringLiteral("Small");
    int feedLines = 3;
    QList<TemplateLine> lines;

    static BillTemplate defaults();
    // Never fails: what cannot be read gives the default template.
    static BillTemplate fromJson(const QString& text);
    QString toJson() const;
    BillTemplate copy() const { return *this; } // lines are values: a copy is deep
    bool operator==(const BillTemplate&) const = default;
};

} // namespace kivora
