#pragma once

#include <QImageIOHandler>
#include <QImageIOPlugin>

// Image-format plugin for HEIC/HEIF files, decoding through the platform
// layer (libheif), so that every QImageReader of the process reads them.
// Registered as a static plugin by PXImageIO::registerImagePlugins().
class PXHeifPlugin : public QImageIOPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "heif.json")

public:
    static QStringList keys();

    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override;
    QImageIOHandler* create(QIODevice* device, const QByteArray& format = QByteArray()) const override;
};

// Reads the primary image of a HEIF file, upright; a reduced scaled read
// uses an embedded thumbnail that is large enough. Read only.
class PXHeifIOHandler : public QImageIOHandler
{
public:
    bool canRead() const override;
    bool read(QImage* image) override;
    QVariant option(ImageOption option) const override;
    void setOption(ImageOption option, const QVariant& value) override;
    bool supportsOption(ImageOption option) const override;

    static bool canRead(QIODevice* device);

private:
    bool load();

    QByteArray m_data;
    QSize m_scaledSize;
    bool m_loaded = false;
};
