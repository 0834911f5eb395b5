#pragma once

#include <QImage>
#include <QRunnable>
#include <QString>
#include <QThread>

// Decodes one image file on a thread of its own and reports the upright
// image (ARGB32) with its inverted alpha mask: white where the picture is
// opaque (alpha 128 or more), black elsewhere, null for an image without an
// alpha channel and for camera RAW files. A file that cannot be decoded is
// reported as two null images.
class PXImageReadThread : public QThread, public QRunnable
{
    Q_OBJECT

public:
    explicit PXImageReadThread(const QString& file);

    void run() override;

    // The decoding itself, on the calling thread.
    static void readImage(const QString& file, QImage* image, QImage* mask);

Q_SIGNALS:
    void readFinished(QString file, QImage image, QImage mask);

private:
    const QString m_file;
};
