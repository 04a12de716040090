#include "print_layout.h"

#include "esc_pos.h"

namespace kivora {

int cotCua(const QString& khoGiay, bool to) {
    const int w = khoGiay == QLatin1String("K58") ? 32 : 42;
    return to ? w / 2 : w;
}

namespace {
QString money(double v) {
    return QString::number(v, 'f', 2);
}

struct Layout {
    const MauHoaDon& mau;
    QList<DongIn> out;

    void them(const QString& text, bool dam, bool to) { out.append({text, dam, to}); }
    void separator() { them(QString(cotCua(mau.khoGiay, false), QLatin1Char('-')), false, false); }

    void motMinh(const QString& text, const QString& can, bool dam, bool to) {
        if (text.isEmpty())
            return;
        const int w = cotCua(mau.khoGiay, to);
        if (text.size() >= w) {
            them(text.left(w), dam, to);
            return;
        }
        const qsizetype pad = w - text.size();
        qsizetype lead = 0;
        if (can == QLatin1String("giua"))
            lead = pad / 2;
        else if (can == QLatin1String("phai"))
            lead = pad;
        them(QString(lead, QLatin1Char(' ')) + text, dam, to);
    }

    void hai(const QString& left, const QString& right, bool dam, bool to) {
        const int w = cotCua(mau.khoGiay, to);
        const qsizetype gap = w - left.size() - right.size();
        if (gap >= 1) {
            them(left + QString(gap, QLatin1Char(' ')) + right, dam, to);
            return;
        }
        them(left.left(w), dam, to);
        const QString r = right.size() > w ? right.right(w) : right;
        them(QString(w - r.size(), QLatin1Char(' ')) + r, dam, to);
    }
};
} // namespace

QList<DongIn> dungDongIn(const MauHoaDon& mau, const QHash<QString, QString>& values,
                         const QList<MonIn>& items) {
    Layout l{mau, {}};
    const int normal = cotCua(mau.khoGiay, false);
    for (const DongMau& d : mau.dong) {
        if (!d.hien)
            continue;
        const QString& k = d.khoa;
        if (k == QLatin1String("welcome") || k == QLatin1String("title") ||
            k == QLatin1String("store")) {
            l.motMinh(d.chu, d.can, d.dam, d.to);
        } else if (k == QLatin1String("thanks")) {
            l.separator();
            l.motMinh(d.chu, d.can, d.dam, d.to);
        } else if (k == QLatin1String("address") || k == QLatin1String("phone") ||
                   k == QLatin1String("hotline")) {
            if (!d.chu.trimmed().isEmpty())
                l.hai(d.nhan, d.chu, d.dam, d.to);
        } else if (k == QLatin1String("items")) {
            l.separator();
            l.hai(d.nhan.isEmpty() ? QStringLiteral("Mon") : d.nhan,
                  QStringLiteral("SL   Gia   T.Tien"), false, false);
            for (const MonIn& item : items) {
                l.them(item.ten.left(normal), false, false);
                l.hai(QString(),
                      QStringLiteral("%1  %2  %3")
                          .arg(item.sl)
                          .arg(money(item.gia), money(double(item.sl) * item.gia)),
                      false, false);
            }
            l.separator();
        } else {
            const QString value = values.value(k);
            if (!value.isEmpty())
                l.hai(d.nhan, value, d.dam, d.to);
        }
    }
    return l.out;
}

QByteArray buildTheoMau(const QList<DongIn>& lines, int feed) {
    EscPos p;
    p.align(0);
    bool dam = false, to = false;
    for (const DongIn& line : lines) {
        if (line.dam != dam) {
            p.bold(line.dam);
            dam = line.dam;
        }
        if (line.to != to) {
            p.size(line.to ? 0x11 : 0x00);
            to = line.to;
        }
        p.line(line.chu);
    }
    if (dam)
        p.bold(false);
    if (to)
        p.size(0x00);
    p.bytes += QByteArray(std::max(feed, 0), '\n');
    p.cut();
    return p.bytes;
}

} // namespace kivora
