#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QProcess>
#include <QString>

class QTimer;

// Reads a photo's EXIF tags without putting the application at risk: the
// helper program "pictavo-exif" (beside the running executable) parses the
// file in a child process with a ceiling on its address space and its
// processor time, and is killed when it has not answered in time or prints
// more than a tag list can be. Files that are not still images
// (PXImageSignature) are refused without starting it.
//
// One read at a time: a new read() drops the one in progress, whose answer
// never arrives. Used on the GUI thread; the answer comes as a signal.
class PXExifReader : public QObject
{
    Q_OBJECT
public:
    struct Limits {
        int timeoutMs = 2000;
        int cpuSeconds = 2;
        // Not applied in sanitizer builds, whose shadow memory needs far
        // more address space than any limit that would still bound Exiv2.
        qint64 addressSpaceBytes = qint64(1) << 30;
        qint64 outputBytes = 64 * 1024;
    };

    explicit PXExifReader(QObject* parent = nullptr);
    // Another helper program and other limits, for tests.
    PXExifReader(const QString& helperProgram, const Limits& limits, QObject* parent = nullptr);
    ~PXExifReader() override;

    // Starts reading `path`. A refused file is answered (as a failure)
    // before this returns.
    void read(const QString& path);
    // Drops the read in progress, if any, and kills its process.
    void cancel();
    bool isReading() const { return m_process != nullptr; }

    // The helper beside the running executable.
    static QString defaultHelperProgram();
    // Whether the address-space ceiling is applied in this build.
    static bool limitsAddressSpace();

    // The same read, waiting for the answer on the calling thread (at most
    // the time limit). Not for the GUI thread. True with the tags when the
    // helper answered.
    static bool readNow(const QString& path, QMap<QString, QString>* tags);

Q_SIGNALS:
    // The answer for `path`: `ok` when the helper read the file (the tags may
    // still be empty), false when the file was refused, the parser failed,
    // the helper was killed or could not start.
    void finished(const QString& path, const QMap<QString, QString>& tags, bool ok);

private:
    // Sets up a process of the helper: the limits, no input, no error output.
    static void applyLimits(QProcess& process, const Limits& limits);
    static bool answerOf(QProcess::ExitStatus status, int exitCode, const QByteArray& output,
                         QMap<QString, QString>* tags);
    void onReadyRead();
    void onProcessFinished(int exitCode, QProcess::ExitStatus status);
    void onProcessError(QProcess::ProcessError error);
    void finish(bool ok, const QMap<QString, QString>& tags);
    // Lets go of the current process, killing it when it still runs.
    void releaseProcess();

    QString m_helper;
    Limits m_limits;
    QString m_path;
    QByteArray m_output;
    QProcess* m_process = nullptr;
    QTimer* m_timer = nullptr;
};
