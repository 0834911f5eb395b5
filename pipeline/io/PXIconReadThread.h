#pragma once

#include <QIcon>
#include <QImage>
#include <QRunnable>
#include <QString>
#include <QThread>

#include <atomic>

// Makes a square tile icon (side 120 device-independent pixels) from an image
// file on a thread of its own. The decoder produces the reduced picture
// directly; an unreadable file gives a fully transparent tile.
class PXIconReadThread : public QThread, public QRunnable
{
    Q_OBJECT

public:
    PXIconReadThread(const QString& file, int index);

    void run() override;

    // The picture of `file` decoded at the size that fits the tile of a
    // screen with the given device pixel ratio (never enlarged).
    static QImage readTileImage(const QString& file, qreal ratio);
    // The tile of side int(120 * ratio) with `image` centred in its square
    // of side int(110 * ratio) at x int(5 * ratio).
    static QIcon tileIcon(const QImage& image, qreal ratio);

Q_SIGNALS:
    void readFinished(const QIcon& tileIcon, int index);

public Q_SLOTS:
    void abort();

private:
    const QString m_file;
    const int m_index;
    std::atomic<bool> m_aborted{false};
};
