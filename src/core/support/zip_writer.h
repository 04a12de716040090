#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace kivora {

// A zip archive built in memory: each entry deflated (raw deflate from qCompress) or stored
// when that does not make it smaller. Enough for a support bundle of a few megabytes; any
// unzip tool reads it.
class ZipWriter {
public:
    void add(const QString& name, const QByteArray& data, const QDateTime& modified);
    QByteArray finish() const;
    QStringList names() const;

    static quint32 crc32(const QByteArray& data);

private:
    struct Entry {
        QByteArray name;
        quint32 crc = 0;
        quint32 size = 0;
        quint16 method = 0; // 0 stored, 8 deflated
        quint16 time = 0, date = 0;
        QByteArray body;
    };
    QList<Entry> m_entries;
};

} // namespace kivora
