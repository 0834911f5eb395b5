/*
 * Sorts file names into standard, HEIC and camera RAW images by looking the suffix up in three
 * fixed lists; the file itself is never opened. The public tests hand their list to one shared
 * helper, and the combined test accepts whatever one of the three accepts. The dialog filter is a
 * separate literal, so an extension added to a list does not reach the open dialog by itself.
 */
#include "pipeline/io/PXCommon.h"

#include <QFileInfo>

namespace {

bool suffixIn(const QString& file, const QStringList& set)
{
    // suffix() is the text after the last dot: "a.tar.PNG" gives "PNG", which matches "png" below,
    // while "photo" and "photo." give an empty suffix and are refused.
    const QString suffix = QFileInfo(file).suffix();
    if (suffix.isEmpty())
        return false;
    return set.contains(suffix, Qt::CaseInsensitive);
}

} // namespace

const QStringList& PXCommon::standardExtensions()
{
    static const QStringList set = {
        QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("bmp"), QStringLiteral("png"),
        QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("webp"),
    };
    return set;
}

const QStringList& PXCommon::rawExtensions()
{
    static const QStringList set = {
        QStringLiteral("arw"), QStringLiteral("sr2"), QStringLiteral("srf"), QStringLiteral("nef"),
        QStringLiteral("nrw"), QStringLiteral("dng"), QStringLiteral("orf"), QStringLiteral("crw"),
        QStringLiteral("cr2"), QStringLiteral("cr3"), QStringLiteral("raw"), QStringLiteral("rw2"),
        QStringLiteral("pef"), QStringLiteral("raf"), QStringLiteral("mrw"),
    };
    return set;
}

const QStringList& PXCommon::heicExtensions()
{
    static const QStringList set = {
        QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("heics"), QStringLiteral("heifs"),
    };
    return set;
}

bool PXCommon::isSupportedStandardFile(const QString& file)
{
    return suffixIn(file, standardExtensions());
}

bool PXCommon::isSupportedRAWFile(const QString& file)
{
    return suffixIn(file, rawExtensions());
}

bool PXCommon::isHEICFileFormatByExt(const QString& file)
{
    return suffixIn(file, heicExtensions());
}

bool PXCommon::isSupportedFile(const QString& file)
{
    return isSupportedStandardFile(file) || isHEICFileFormatByExt(file) || isSupportedRAWFile(file);
}

QString PXCommon::supportedExt()
{
    // "webp", "raw", "heif", "heics" and "heifs" pass isSupportedFile() but are not offered here.
    return QStringLiteral("(*.jpg *.jpeg *.png *.bmp *.tif *.tiff *.cr2 *.cr3 *.crw *.nef *.dng *.orf "
                          "*.arw *.srf *.sr2 *.rw2 *.nrw *.pef *.mrw *.raf *.heic)");
}
