/*
 * Builds a zip archive in memory. add computes each entry's CRC-32 and DOS date and time, and
 * keeps its raw deflate output only when that is smaller than the data. finish writes, for each
 * entry in the order added, a local header, the name and the body. It then writes the central
 * directory, pointing back to each local header's offset, and the end record. finish leaves the
 * entries untouched, so it can be called again.
 */
#include "zip_writer.h"

#include <array>

namespace kivora {

namespace {
// Zip stores every field little-endian, low byte first.
void put16(QByteArray& out, quint16 v) {
    out.append(char(v & 0xff)).append(char(v >> 8));
}
void put32(QByteArray& out, quint32 v) {
    put16(out, quint16(v & 0xffff));
    put16(out, quint16(v >> 16));
}

// qCompress gives a 4-byte length, a 2-byte zlib header, the raw deflate stream and a 4-byte
// Adler-32: zip wants the raw stream alone.
QByteArray rawDeflate(const QByteArray& data) {
    const QByteArray z = qCompress(data, 9);
    // Drops the 4-byte length and 2-byte zlib header in front and the 4-byte Adler-32 behind, 10
    // bytes in all. An output of 10 bytes or fewer gives an empty array, which add treats as not
    // worth deflating.
    return z.size() > 10 ? z.mid(6, z.size() - 10) : QByteArray();
}

} // namespace

quint32 ZipWriter::crc32(const QByteArray& data) {
    // The table is built once, from zip's reflected CRC-32 polynomial 0xEDB88320.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (const char ch : data)
        c = table[(c ^ quint8(ch)) & 0xff] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void ZipWriter::add(const QString& name, const QByteArray& data, const QDateTime& modified) {
    Entry e;
    e.name = name.toUtf8();
    e.crc = crc32(data);
    e.size = quint32(data.size());
    const QByteArray deflated = rawDeflate(data);
    // When deflating does not shrink the data, method stays 0 and the data is stored as it is.
    if (!deflated.isEmpty() && deflated.size() < data.size()) {
        e.method = 8;
        e.body = deflated;
    } else {
        e.body = data;
    }
    const QDateTime t = modified.toLocalTime();
    const QDate d = t.date();
    e.date = quint16(((std::max(d.year(), 1980) - 1980) << 9) | (d.month() << 5) | d.day());
    // DOS time keeps seconds in 2-second steps: 13:45:31 gives (13<<11)|(45<<5)|15. Years before
    // 1980 are clamped to 1980 on the line above.
    e.time = quint16((t.time().hour() << 11) | (t.time().minute() << 5) | (t.time().second() / 2));
    m_entries.append(e);
}

QStringList ZipWriter::names() const {
    QStringList out;
    for (const Entry& e : m_entries)
        out << QString::fromUtf8(e.name);
    return out;
}

QByteArray ZipWriter::finish() const {
    QByteArray out, central;
    for (const Entry& e : m_entries) {
        // The local header's offset, which the central directory entry records below.
        const quint32 offset = quint32(out.size());
        // Both headers share these fields; only the central one has the extra "made by" version.
        const auto header = [&e](QByteArray& b, bool isCentral) {
            put32(b, isCentral ? 0x02014b50 : 0x04034b50);
            if (isCentral)
                put16(b, 20); // made by
            put16(b, 20);     // needed to extract
            put16(b, 0x0800); // names in UTF-8
            put16(b, e.method);
            put16(b, e.time);
            put16(b, e.date);
            put32(b, e.crc);
            put32(b, quint32(e.body.size()));
            put32(b, e.size);
            put16(b, quint16(e.name.size()));
            put16(b, 0); // extra
        };
        header(out, false);
        out += e.name;
        out += e.body;
        header(central, true);
        put16(central, 0); // comment
        put16(central, 0); // disk
        put16(central, 0); // internal attributes
        put32(central, 0); // external attributes
        put32(central, offset);
        central += e.name;
    }
    // The end record gives disk numbers 0, the entry count twice, the central directory's size and
    // offset, and a comment length of 0.
    const quint32 centralAt = quint32(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, quint16(m_entries.size()));
    put16(out, quint16(m_entries.size()));
    put32(out, quint32(central.size()));
    put32(out, centralAt);
    put16(out, 0);
    return out;
}

} // namespace kivora
