#include "pipeline/io/PXFileWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

// Writes every byte to the descriptor: 0, else the errno of the write that
// failed. (Qt's own write reports a write cut short by a full disk as a
// short count with no reason.)
int writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        data += n;
        left -= n;
    }
    return 0;
}

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString writeDirectly(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return file.errorString();
    const int error = writeAll(file.handle(), bytes);
    return error == 0 ? QString() : reason(error);
}

} // namespace

QString PXFileWriter::writeFile(const QString& path, const QByteArray& bytes)
{
    const QFileInfo target(path);
    if (target.exists() && !target.isFile() && !target.isDir())
        return writeDirectly(path, bytes);

    // Until commit() the bytes are in a new file of a name of its own; on
    // every early return the destructor removes it, and the old file keeps
    // its name and its bytes.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (const int error = writeAll(file.handle(), bytes))
        return reason(error);
    // A disk that runs out of room late (delayed allocation, a network file
    // system) says so here, not at the write.
    if (::fsync(file.handle()) != 0 && errno != EINVAL && errno != EROFS)
        return reason(errno);
    if (!file.commit())
        return file.errorString();
    return QString();
}
