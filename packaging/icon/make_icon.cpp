// Writes the program's icon, as the running till draws it, into the files the packages carry:
//   kivora-icon <out.png> <out.ico>
// The PNG is the 256-pixel picture for the Linux desktop; the ICO holds every size the window
// draws, each stored as PNG (as Windows reads them since Vista).
#include "host_window.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QtEndian>
#include <cstdio>

namespace {

QByteArray png(const QIcon& icon, int size) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    icon.pixmap(size, size).toImage().save(&buffer, "PNG");
    return bytes;
}

template <typename T> void put(QByteArray& out, T value) {
    const T le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&le), sizeof(le));
}

// ICONDIR, one ICONDIRENTRY per picture, then the pictures.
QByteArray ico(const QIcon& icon, const QList<int>& sizes) {
    QList<QByteArray> images;
    for (const int size : sizes)
        images << png(icon, size);
    QByteArray out;
    put<quint16>(out, 0);
    put<quint16>(out, 1); // an icon, not a cursor
    put<quint16>(out, quint16(sizes.size()));
    quint32 offset = quint32(6 + 16 * sizes.size());
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        out.append(char(sizes[i] >= 256 ? 0 : sizes[i])); // 0 means 256
        out.append(char(sizes[i] >= 256 ? 0 : sizes[i]));
        out.append(char(0)); // no palette
        out.append(char(0));
        put<quint16>(out, 1);  // colour planes
        put<quint16>(out, 32); // bits per pixel
        put<quint32>(out, quint32(images[i].size()));
        put<quint32>(out, offset);
        offset += quint32(images[i].size());
    }
    for (const QByteArray& image : images)
        out += image;
    return out;
}

bool write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: kivora-icon <out.png> <out.ico>\n");
        return 2;
    }
    const QIcon icon = kivora::host::appIcon();
    if (!write(args[1], png(icon, 256)) || !write(args[2], ico(icon, {16, 32, 48, 256}))) {
        std::fprintf(stderr, "kivora-icon: cannot write the icon files\n");
        return 1;
    }
    return 0;
}
