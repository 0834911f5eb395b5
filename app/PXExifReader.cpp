/*
 * Runs the helper on one image and turns its exit state and output into a tag map. read() works
 * through process signals and a timer; a refusal, timeout, oversized output, failed start or
 * normal end all lead to finish(), which tears down and emits the answer. readNow() does the same
 * job with blocking waits and a process of its own, sharing applyLimits() and answerOf() with the
 * signal path.
 */
#include "app/PXExifReader.h"

#include "app/exif/PXExifTags.h"
#include "app/exif/PXImageSignature.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

#include <sys/resource.h>

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kLimitAddressSpace = false;
#else
constexpr bool kLimitAddressSpace = true;
#endif

} // namespace

PXExifReader::PXExifReader(QObject* parent) : PXExifReader(defaultHelperProgram(), Limits(), parent) {}

PXExifReader::PXExifReader(const QString& helperProgram, const Limits& limits, QObject* parent)
    : QObject(parent)
    , m_helper(helperProgram)
    , m_limits(limits)
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this]() { finish(false, {}); });
}

PXExifReader::~PXExifReader()
{
    // Disconnects before the base class deletes the child process, whose last signals would
    // otherwise reach a half-destroyed reader.
    releaseProcess();
}

QString PXExifReader::defaultHelperProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/pictavo-exif");
}

bool PXExifReader::limitsAddressSpace()
{
    return kLimitAddressSpace;
}

// Must run before start(), since the channel setup and the child modifier take effect only when
// the process is launched.
void PXExifReader::applyLimits(QProcess& process, const Limits& limits)
{
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // Runs in the child between fork and exec: only async-signal-safe calls.
    // At the processor-time limit the kernel ends the child (SIGXCPU, then
    // SIGKILL a second later at the hard limit); past the address-space
    // limit every allocation fails and the parser gives up.
    const rlim_t cpu = rlim_t(limits.cpuSeconds);
    const rlim_t addressSpace = rlim_t(limits.addressSpaceBytes);
    // The two limits are captured by value because the lambda runs later, at launch, and must not
    // depend on the caller's Limits.
    process.setChildProcessModifier([cpu, addressSpace]() {
        const struct rlimit cpuLimit = {cpu, cpu + 1};
        setrlimit(RLIMIT_CPU, &cpuLimit);
        if (kLimitAddressSpace) {
            const struct rlimit asLimit = {addressSpace, addressSpace};
            setrlimit(RLIMIT_AS, &asLimit);
        }
    });
}

bool PXExifReader::answerOf(QProcess::ExitStatus status, int exitCode, const QByteArray& output,
                            QMap<QString, QString>* tags)
{
    // Cleared first, so entries from an earlier read cannot pass for this answer. The exit code is
    // compared only after a normal exit, as it means nothing after a crash.
    tags->clear();
    if (status != QProcess::NormalExit || exitCode != PXExifTags::Read)
        return false;
    return PXExifTags::decode(output, tags);
}

void PXExifReader::read(const QString& path)
{
    // The old process is disconnected before m_path changes; otherwise its late answer would be
    // reported under the new path.
    cancel();
    m_path = path;
    if (!PXImageSignature::isStillImageFile(path)) {
        finish(false, {});
        return;
    }
    m_output.clear();
    m_process = new QProcess(this);
    applyLimits(*m_process, m_limits);
    connect(m_process, &QProcess::readyReadStandardOutput, this, &PXExifReader::onReadyRead);
    connect(m_process, &QProcess::finished, this, &PXExifReader::onProcessFinished);
    connect(m_process, &QProcess::errorOccurred, this, &PXExifReader::onProcessError);
    // Started before the process: if start() reports a failure at once, finish() stops the timer,
    // whereas a timer started afterwards would fire a second answer.
    m_timer->start(m_limits.timeoutMs);
    m_process->start(m_helper, {path});
}

void PXExifReader::cancel()
{
    m_timer->stop();
    releaseProcess();
    m_output.clear();
}

void PXExifReader::releaseProcess()
{
    QProcess* process = m_process;
    // Cleared before the kill, so isReading() is false from here on. The process is deleted later,
    // not at once, because this may run inside one of its own signals.
    m_process = nullptr;
    if (!process)
        return;
    process->disconnect(this);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    // Reaped once it has gone; its answer, if any, is no longer wanted.
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->kill();
}

void PXExifReader::onReadyRead()
{
    m_output += m_process->readAllStandardOutput();
    if (m_output.size() > m_limits.outputBytes)
        finish(false, {});
}

void PXExifReader::onProcessFinished(int exitCode, QProcess::ExitStatus status)
{
    // Output can still be buffered when the process ends, so it is drained, and the size is
    // checked again. With the default limit, 65536 bytes pass and 65537 fail.
    m_output += m_process->readAllStandardOutput();
    QMap<QString, QString> tags;
    const bool ok = m_output.size() <= m_limits.outputBytes && answerOf(status, exitCode, m_output, &tags);
    finish(ok, tags);
}

void PXExifReader::onProcessError(QProcess::ProcessError error)
{
    // A crash or a kill is followed by finished(); a failed start is not.
    if (error == QProcess::FailedToStart)
        finish(false, {});
}

void PXExifReader::finish(bool ok, const QMap<QString, QString>& tags)
{
    // All state is reset before the signal, so a connected slot already sees isReading() as false.
    m_timer->stop();
    releaseProcess();
    m_output.clear();
    Q_EMIT finished(m_path, tags, ok);
}

bool PXExifReader::readNow(const QString& path, QMap<QString, QString>* tags)
{
    tags->clear();
    if (!PXImageSignature::isStillImageFile(path))
        return false;
    const Limits limits;
    QProcess process;
    applyLimits(process, limits);
    QElapsedTimer clock;
    clock.start();
    // Clamped at 0 because QProcess takes -1 as waiting forever. With a 2000 ms limit, 1500 ms
    // elapsed leaves 500, and 2100 leaves 0.
    auto timeLeft = [&clock, &limits]() { return int(std::max<qint64>(0, limits.timeoutMs - clock.elapsed())); };
    process.start(defaultHelperProgram(), {path});
    if (!process.waitForStarted(timeLeft()))
        return false;
    QByteArray output;
    while (process.state() != QProcess::NotRunning && output.size() <= limits.outputBytes && timeLeft() > 0) {
        // A false return can mean the helper ended or closed its output; waiting for the end then
        // keeps the loop from spinning.
        if (!process.waitForReadyRead(timeLeft()))
            process.waitForFinished(timeLeft());
        output += process.readAllStandardOutput();
    }
    // Still running here means that time ran out or the output grew too large; tags stays empty.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    output += process.readAllStandardOutput();
    return output.size() <= limits.outputBytes && answerOf(process.exitStatus(), process.exitCode(), output, tags);
}
