#pragma once

#include "printing/print_layout.h"

#include <QWidget>

namespace kivora {

// The designer's preview of a bill: the laid-out print lines in a monospaced font on white
// paper, large lines twice the size, the feed before the cut and the cut itself.
class BillPreview : public QWidget {
    Q_OBJECT
public:
    explicit BillPreview(QWidget* parent = nullptr);
    // `fontSize` sets the base size: "Small" 9.8 pt, "Medium" 11, "Large" 12.5.
    void setBill(const QList<PrintLine>& lines, int columns, const QString& fontSize, int feed);
    const QList<PrintLine>& lines() const { return m_lines; }
    static double baseSize(const QString& fontSize);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QFont font(bool bold, bool large) const;

    QList<PrintLine> m_lines;
    int m_columns = 42;
    double m_base = 9.8;
    int m_feed = 3;
};

} // namespace kivora
