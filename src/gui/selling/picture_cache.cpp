/*
 * Decodes picture files on a worker thread, scaled so the shorter side comes out at kSide, and
 * hands each result to the UI thread, where it lands in a cache bounded by byte cost. get answers
 * from that cache, or returns a null pixmap while a file is pending or known to be missing. Each
 * successful decode emits ready so views repaint and ask again.
 */
#include "picture_cache.h"

#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QPointer>
#include <QThreadPool>

namespace kivora {

PictureCache::PictureCache(QObject* parent) : QObject(parent) {
    // Each entry costs its image's size in bytes, so at four bytes a pixel this holds about 400
    // pictures decoded at kSide by kSide.
    m_cache.setMaxCost(400 * kSide * kSide * 4); // about 40 MB of pictures
}

QPixmap PictureCache::get(const QString& file) {
    if (QPixmap* p = m_cache.object(file))
        return *p;
    if (m_missing.contains(file) || m_pending.contains(file))
        return {};
    m_pending.insert(file);
    QPointer<PictureCache> self(this);
    QThreadPool::globalInstance()->start([self, file] {
        QImageReader reader(file);
        QSize size = reader.size();
        if (size.isValid())
            reader.setScaledSize(size.scaled(kSide, kSide, Qt::KeepAspectRatioByExpanding));
        QImage image = reader.read();
        QMetaObject::invokeMethod(
            qApp, // runs on the UI thread; the cache may be gone by then
            [self, file, image = std::move(image)] {
                if (!self)
                    return;
                self->m_pending.remove(file);
                if (image.isNull()) {
                    self->m_missing.insert(file);
                    return;
                }
                auto* pixmap = new QPixmap(QPixmap::fromImage(image));
                self->m_cache.insert(file, pixmap, int(image.sizeInBytes()));
                Q_EMIT self->ready();
            },
            Qt::QueuedConnection);
    });
    return {};
}

} // namespace kivora
