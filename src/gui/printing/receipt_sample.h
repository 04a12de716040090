#pragma once

#include "printing/receipt_lines.h"

#include <QWidget>

namespace kivora {

// A receipt drawn as the printer will print it, from the very bytes it is sent: the paper's
// width in characters, double-size and bold lines, alignment, and the cut.
class ReceiptSample : public QWidget {
    Q_OBJECT
public:
    explicit ReceiptSample(QWidget* parent = nullptr);
    void setJob(const QByteArray& job, int paperColumns);
    const QList<ReceiptLine>& lines() const { return m_lines; }
    QByteArray job() const { return m_job; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QFont font(bool bold) const;

    QByteArray m_job;
    int m_columns = 42;
    QList<ReceiptLine> m_lines;
};

} // namespace kivora
