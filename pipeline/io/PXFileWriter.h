#pragma once

#include <QByteArray>
#include <QString>

// Writing a user's file whole or not at all. Callable from any thread.
class PXFileWriter
{
public:
    // Writes `bytes` as the file `path`. The bytes go into a new file beside
    // it (QSaveFile), which is flushed to the disk and only then takes the
    // name, replacing a file of that name and keeping its permissions; a
    // symbolic link is followed and the file it points to is replaced. A path that names something other
    // than a regular file (a device, a pipe) is written directly.
    //
    // Returns an empty string on success, else why not in the system's words
    // ("No space left on device", "Permission denied"). After a failure the
    // file of that name is as it was, and nothing else is left behind.
    static QString writeFile(const QString& path, const QByteArray& bytes);
};
