#pragma once

#include <QCache>
#include <QObject>
#include <QPixmap>
#include <QSet>

namespace kivora {

// Product pictures, decoded and scaled on a worker thread and kept as pixmaps for the grid.
// A picture that fails to load is remembered as missing (the grid draws the dish icon).
class PictureCache : public QObject {
    Q_OBJECT
public:
    static constexpr int kSide = 160; // decoded size; tiles are at most 118 wide

    explicit PictureCache(QObject* parent = nullptr);
    // The picture when ready; otherwise starts its decoding and gives a null pixmap.
    QPixmap get(const QString& file);

Q_SIGNALS:
    void ready();

private:
    QCache<QString, QPixmap> m_cache;
    QSet<QString> m_pending;
    QSet<QString> m_missing;
};

} // namespace kivora
