#pragma once

#include <QString>
#include <QStringList>

// Which files the application treats as images, decided by the file name's
// suffix alone (case-insensitive). Pure functions, callable from any thread.
class PXCommon
{
public:
    static bool isSupportedStandardFile(const QString& file);
    static bool isSupportedRAWFile(const QString& file);
    static bool isHEICFileFormatByExt(const QString& file);
    // Standard, HEIC or camera RAW.
    static bool isSupportedFile(const QString& file);

    // The open dialog's filter (a subset of what the tests above accept).
    static QString supportedExt();

    // The extension sets, in lower case.
    static const QStringList& standardExtensions();
    static const QStringList& rawExtensions();
    static const QStringList& heicExtensions();
};
