#pragma once

// A folder that nobody can write into, root included, for tests of writes
// that fail. The tests run as root, for whom permission bits (chmod) stop
// nothing; instead the folder is moved aside and a regular file takes its
// name, so that making any file in it fails with "not a directory",
// whoever asks. Undone when the guard goes.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace pxtest {

class UnwritableFolder
{
public:
    explicit UnwritableFolder(const QString& folder)
        : m_folder(QDir::cleanPath(folder))
        , m_aside(m_folder + QStringLiteral(".aside"))
    {
        QDir().mkpath(m_folder);
        m_valid = QDir().rename(m_folder, m_aside);
        QFile blocker(m_folder);
        m_valid = m_valid && blocker.open(QIODevice::WriteOnly);
    }
    ~UnwritableFolder() { restore(); }

    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;

    bool isValid() const { return m_valid; }

    // Puts the folder back, with what it held.
    void restore()
    {
        if (!QFileInfo(m_aside).isDir())
            return;
        QFile::remove(m_folder);
        QDir().rename(m_aside, m_folder);
    }

private:
    QString m_folder;
    QString m_aside;
    bool m_valid = false;
};

} // namespace pxtest
