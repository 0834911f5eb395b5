#pragma once

#include <QImageIOHandler>

#include <memory>

class RawIOHandlerPrivate;

// Reads camera RAW files with LibRaw. A read at a reduced scaled size is
// served from the file's embedded preview; a full-size read demosaics the
// sensor data. Read only.
class RawIOHandler : public QImageIOHandler
{
public:
    RawIOHandler();
    ~RawIOHandler() override;

    bool canRead() const override;
    bool read(QImage* image) override;

    QVariant option(ImageOption option) const override;
    void setOption(ImageOption option, const QVariant& value) override;
    bool supportsOption(ImageOption option) const override;

    // A cheap test of the first bytes of the device (its position is kept):
    // true for the signatures of the camera RAW formats that can be told
    // apart from other images by content. Plain TIFF files are not claimed.
    static bool canRead(QIODevice* device);

private:
    std::unique_ptr<RawIOHandlerPrivate> d;
};
