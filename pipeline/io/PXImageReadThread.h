#pragma once

#include <QImage>
#include <QRunnable>
#include <QString>
#include <QThread>

// Decodes one image file on a thread of its own and reports the upright
// image (ARGB32) with its inverted alpha mask: white where the picture is
// opaque (alpha 128 or more), black elsewhere, null for an image without an
// alpha channel and for camera RAW files. A file that cannot be decoded, or
// a photo too large to edit, is reported as two null images; status() says
// which.
class PXImageReadThread : public QThread, public QRunnable
{
    Q_OBJECT

public:
    enum ReadStatus {
        ReadSucceeded = 0,
        ReadFailed = 1,    // damaged, unsupported or unreadable
        ReadTooLarge = 2,  // the photo would not fit in memory as a document; not decoded
    };

    explicit PXImageReadThread(const QString& file);

    void run() override;
    // How the read went; valid from the moment readFinished is emitted.
    ReadStatus status() const { return m_status; }

    // The decoding itself, on the calling thread.
    static ReadStatus readImage(const QString& file, QImage* image, QImage* mask);

Q_SIGNALS:
    void readFinished(QString file, QImage image, QImage mask);

private:
    const QString m_file;
    ReadStatus m_status = ReadFailed;
};
