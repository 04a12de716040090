#include "receipt_decoder.h"

namespace printer {

namespace {
struct State {
    int align = 0;
    bool bold = false;
    bool dw = false;
    bool dh = false;
};
} // namespace

Receipt decode(const QByteArray& job) {
    Receipt r;
    State st;
    QString current;
    bool lineHasStyle = false;
    PrintedLine pending;
    const auto startLine = [&] {
        if (!lineHasStyle) {
            pending.align = st.align;
            pending.bold = st.bold;
            pending.doubleWidth = st.dw;
            pending.doubleHeight = st.dh;
            lineHasStyle = true;
        }
    };
    const auto flush = [&] {
        startLine();
        pending.text = current;
        r.lines.append(pending);
        current.clear();
        pending = PrintedLine();
        lineHasStyle = false;
    };
    const auto need = [&](qsizetype i, qsizetype n) { return i + n < job.size(); };
    for (qsizetype i = 0; i < job.size(); ++i) {
        const auto b = quint8(job[i]);
        if (b == 0x1B && need(i, 1)) {
            const char cmd = job[i + 1];
            if (cmd == '@') {
                st = State();
                i += 1;
            } else if (cmd == 'a' && need(i, 2)) {
                st.align = quint8(job[i + 2]) % 48 % 3; // 0/1/2 or '0'/'1'/'2'
                i += 2;
            } else if (cmd == 'E' && need(i, 2)) {
                st.bold = (quint8(job[i + 2]) & 1) != 0;
                i += 2;
            } else if (cmd == 'd' && need(i, 2)) {
                for (int n = 0; n < quint8(job[i + 2]); ++n)
                    flush();
                i += 2;
            } else {
                r.problems << QStringLiteral("offset %1: unknown command ESC 0x%2")
                                  .arg(i)
                                  .arg(quint8(cmd), 2, 16, QLatin1Char('0'));
                i += 1;
            }
        } else if (b == 0x1D && need(i, 1)) {
            const char cmd = job[i + 1];
            if (cmd == '!' && need(i, 2)) {
                const auto n = quint8(job[i + 2]);
                st.dw = (n & 0xF0) != 0;
                st.dh = (n & 0x0F) != 0;
                i += 2;
            } else if (cmd == 'V' && need(i, 2)) {
                const auto m = quint8(job[i + 2]);
                if (!current.isEmpty())
                    flush();
                PrintedLine cut;
                cut.cut = true;
                r.lines.append(cut);
                ++r.cuts;
                i += (m == 65 || m == 66) && need(i, 3) ? 3 : 2;
            } else {
                r.problems << QStringLiteral("offset %1: unknown command GS 0x%2")
                                  .arg(i)
                                  .arg(quint8(cmd), 2, 16, QLatin1Char('0'));
                i += 1;
            }
        } else if (b == 0x0A) {
            flush();
        } else if (b == 0x0D) {
            // carriage return: the line feed that follows ends the line
        } else if (b < 0x20 || b == 0x7F) {
            r.problems << QStringLiteral("offset %1: control byte 0x%2")
                              .arg(i)
                              .arg(b, 2, 16, QLatin1Char('0'));
        } else {
            startLine();
            current += QChar(b);
        }
    }
    if (!current.isEmpty())
        flush();
    return r;
}

QString renderText(const Receipt& r, int columns) {
    QString out;
    for (const PrintedLine& l : r.lines) {
        if (l.cut) {
            out += QString(columns, QLatin1Char('-')) + QStringLiteral("  [cut]\n");
            continue;
        }
        const int width = l.doubleWidth ? columns / 2 : columns;
        QString body = l.text;
        if (body.size() < width) {
            const qsizetype room = width - body.size();
            const qsizetype left = l.align == 1 ? room / 2 : l.align == 2 ? room : 0;
            body = QString(left, QLatin1Char(' ')) + body;
        }
        if (l.doubleWidth) {
            QString wide;
            for (QChar c : body)
                wide += c + QLatin1Char(' ');
            body = wide;
        }
        QStringList marks;
        if (l.bold)
            marks << QStringLiteral("bold");
        if (l.doubleWidth || l.doubleHeight)
            marks << QStringLiteral("%1x%2").arg(l.doubleWidth ? 2 : 1).arg(l.doubleHeight ? 2 : 1);
        if (l.align == 1)
            marks << QStringLiteral("centre");
        else if (l.align == 2)
            marks << QStringLiteral("right");
        out += body.leftJustified(columns + 2);
        if (!marks.isEmpty())
            out += QStringLiteral("[") + marks.join(QLatin1Char(' ')) + QStringLiteral("]");
        out = out.trimmed().isEmpty() ? out : out;
        out += QLatin1Char('\n');
    }
    for (const QString& p : r.problems)
        out += QStringLiteral("! ") + p + QLatin1Char('\n');
    return out;
}

} // namespace printer
