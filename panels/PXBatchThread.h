#pragma once

#include "engines/denoise/PXDenoiseEngine.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>

// The batch noise reduction of a list of photos into one folder, on a thread
// of its own. Each photo is read (upright, as the editor reads it), denoised
// by an engine of its own (so its noise is estimated from that photo alone)
// and written beside the others under a name that never replaces a file:
// "<base>.<suffix>", else "<base>_1.<suffix>", "<base>_2.<suffix>", ...
// with the complete base name; a camera RAW photo becomes
// "<whole file name>.jpeg".
//
// A photo is never written in part under its own name: the encoder writes a
// hidden file in the folder, which takes its name only once it is complete
// and only while no file has that name. Reading the next photo, denoising
// this one and writing the previous one overlap; names are given, and
// progress is reported, in the order of the list.
//
// A started batch runs to its end; only requestInterruption (the
// application quitting) stops it, after the photos in hand are written.
class PXBatchThread : public QThread
{
    Q_OBJECT
public:
    PXBatchThread(const QStringList& fileList, const PXDenoiseParameters& denoiseParam, const QString& outputDir);

    // The encoder settings the batch writes a format with.
    struct EncoderOptions
    {
        QByteArray format;   // the writer's format key
        int quality = -1;    // -1: the writer's own
        int compression = -1;
        bool optimizedWrite = false;
    };
    // The format a photo is written in (from its suffix; JPEG for a camera
    // RAW photo) with its settings; an empty format when the suffix names
    // none that can be written.
    static EncoderOptions encoderOptionsFor(const QString& path);

    // The first name of the sequence above that no file in `outputDir` has.
    static QString outputFileName(const QString& path, const QString& outputDir);

    // Denoises a 32-bit image (ARGB32 or RGB32) with a new engine at the
    // given levels into `output` (same size; RGB32, or ARGB32 with the
    // input's alpha when `keepAlpha`). The engine works on a copy whose width
    // is padded to a multiple of 32 and whose height to an even number with
    // the edge pixels repeated; the result is that copy's top-left corner,
    // never resampled. 0 on success, else the engine's or a memory code.
    static int denoiseImage(const QImage& input, const PXDenoiseParameters& denoiseParam, bool keepAlpha,
                            QImage* output);

    // Writes `image` as `path` would be written into `outputDir` (format,
    // settings and name as above) through a hidden file that is renamed
    // when complete. Returns the name written, or an empty string on failure
    // (nothing is left behind then).
    static QString writeImage(const QImage& image, const QString& path, const QString& outputDir);

    // For tests: called on the writing thread with the name chosen for a
    // finished photo, after the look that found it free and before the
    // rename that claims it (the moment another program could take it).
    // Set it before a batch starts; an empty function removes it.
    static void setBeforeClaimingName(std::function<void(const QString& name)> hook);

    // The engine padding: width to a multiple of 32, height to even.
    static int paddedWidth(int width) { return (width + 31) & ~31; }
    static int paddedHeight(int height) { return (height + 1) & ~1; }

Q_SIGNALS:
    void batchFinished(QStringList finishedFileList, QStringList errorFileList);
    // The number of photos done so far (written or failed), 1 to n.
    void batchProgress(int index);

protected:
    void run() override;

private:
    QStringList fileList;
    PXDenoiseParameters denoiseParam;
    QString outputDir;
};
