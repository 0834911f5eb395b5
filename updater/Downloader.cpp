/*
 * Runs one download at a time from request to opened installer. startDownload() clears what the
 * last attempt left, checks address and checksum, opens a ".part" file and sends the request; the
 * reply's signals then drive the rest. Arriving data goes through writeFile(), which feeds the
 * file and a running hash together, while updateProgress() fills the labels. finished() sorts out
 * how the transfer ended and either calls fail() or checks, renames and offers the file. A stop
 * decided by this code records its reason (m_failure or m_userCancelled) before it aborts the
 * reply, because finished() tells the cases apart by these members.
 */
#include "updater/Downloader.h"

#include "updater/UpdateTransfer.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString kDefaultFileName = QStringLiteral("PendingUpdate.bin");
constexpr int kMaxFileNameLength = 100;

// Gives an empty array when the file cannot be opened or read. Callers compare the result with a
// real 32-byte digest, so an unreadable file counts as a mismatch.
QByteArray fileSha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return hash.result();
}

// "Setup.exe" → "Setup-1.exe": the n-th free variant of a name.
QString numberedName(const QString& name, int n)
{
    const QFileInfo info(name);
    // baseName() ends at the first dot and completeSuffix() starts after it, so the number goes
    // before the first dot: "tool.tar.gz" with n = 2 gives "tool-2.tar.gz".
    const QString base = info.baseName();
    const QString suffix = info.completeSuffix();
    return base + QLatin1Char('-') + QString::number(n) + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

// Nothing at all at the path, not even a dangling link.
bool isFree(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, hence the separate isSymLink() test.
    return !info.exists() && !info.isSymLink();
}

} // namespace

// The network manager gets no parent, so the destructor has to delete it. The clock counts whole
// seconds unless setClock() replaces it.
Downloader::Downloader(QWidget* parent)
    : QWidget(parent)
    , m_manager(new QNetworkAccessManager)
    , m_downloadDir(QDir::homePath() + QStringLiteral("/Downloads/"))
    , m_clock([] { return QDateTime::currentSecsSinceEpoch(); })
{
    // Must come before the connections, which need the buttons it creates.
    buildWidgets();
    connect(m_stopButton, &QPushButton::clicked, this, &Downloader::cancelDownload);
    connect(m_openButton, &QPushButton::clicked, this, &Downloader::installUpdate);
}

Downloader::~Downloader()
{
    if (m_reply) {
        // Disconnected first: abort() makes the reply emit finished(), which would otherwise run
        // finished() on a half-destroyed dialog and could open a message box.
        m_reply->disconnect(this);
        m_reply->abort();
        delete m_reply;
        m_reply = nullptr;
    }
    // Does nothing after a successful download, since finished() clears the part file's name once
    // it is renamed.
    removePartFile();
    delete m_manager;
}

void Downloader::buildWidgets()
{
    setObjectName(QStringLiteral("Downloader"));
    setWindowModality(Qt::ApplicationModal);
    resize(464, 168);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    setWindowTitle(tr("Updater"));
    // The flags leave out the close button, so the Stop button, later labelled Close, is the way
    // to dismiss the window.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    setWindowIcon(QIcon());

    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(12, 12, 12, 12);

    auto* widget = new QWidget(this);
    widget->setObjectName(QStringLiteral("widget"));
    auto* horizontalLayout = new QHBoxLayout(widget);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);

    m_icon = new QLabel(widget);
    m_icon->setObjectName(QStringLiteral("updater_icon"));
    m_icon->setMinimumSize(96, 96);
    m_icon->setPixmap(QPixmap(QStringLiteral(":/icons/update.png")));
    horizontalLayout->addWidget(m_icon);

    auto* progressFrame = new QWidget(widget);
    progressFrame->setObjectName(QStringLiteral("progressFrame"));
    auto* verticalLayout2 = new QVBoxLayout(progressFrame);
    verticalLayout2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout2->setSpacing(0);
    m_downloadLabel = new QLabel(tr("Downloading updates"), progressFrame);
    m_downloadLabel->setObjectName(QStringLiteral("downloadLabel"));
    QFont bold = m_downloadLabel->font();
    bold.setWeight(QFont::Bold);
    m_downloadLabel->setFont(bold);
    verticalLayout2->addWidget(m_downloadLabel);
    m_progressBar = new QProgressBar(progressFrame);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setMinimumWidth(320);
    m_progressBar->setValue(0);
    m_progressBar->setInvertedAppearance(false);
    verticalLayout2->addWidget(m_progressBar);
    m_timeLabel = new QLabel(tr("Time remaining: 0 minutes"), progressFrame);
    m_timeLabel->setObjectName(QStringLiteral("timeLabel"));
    // It shows failure messages, which may hold a document's address.
    m_timeLabel->setTextFormat(Qt::PlainText);
    verticalLayout2->addWidget(m_timeLabel);
    horizontalLayout->addWidget(progressFrame);
    verticalLayout->addWidget(widget);

    auto* buttonFrame = new QWidget(this);
    buttonFrame->setObjectName(QStringLiteral("buttonFrame"));
    auto* horizontalLayout2 = new QHBoxLayout(buttonFrame);
    horizontalLayout2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout2->setContentsMargins(12, 12, 12, 12);
    horizontalLayout2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_openButton = new QPushButton(tr("Open"), buttonFrame);
    m_openButton->setObjectName(QStringLiteral("openButton"));
    // Open stays hidden until the user declines the install question of an update that is not
    // mandatory; see installUpdate().
    m_openButton->setEnabled(false);
    m_openButton->setVisible(false);
    horizontalLayout2->addWidget(m_openButton);
    m_stopButton = new QPushButton(tr("Stop"), buttonFrame);
    m_stopButton->setObjectName(QStringLiteral("stopButton"));
    horizontalLayout2->addWidget(m_stopButton);
    verticalLayout->addWidget(buttonFrame);

    // Done last, when the layouts hold all their widgets and the hint covers them; it replaces the
    // size given to resize() above.
    setFixedSize(minimumSizeHint());
}

QString Downloader::downloadDir() const
{
    return m_downloadDir.absolutePath();
}

// The folder need not exist yet: prepareTarget() creates it. A download under way keeps the target
// path it already has.
void Downloader::setDownloadDir(const QString& downloadDir)
{
    if (m_downloadDir.absolutePath() != downloadDir)
        m_downloadDir = QDir(downloadDir);
}

void Downloader::setExpectedSha256(const QString& hex)
{
    // Text that is not a valid checksum clears the stored one, so a bad value makes
    // startDownload() refuse rather than use an older checksum.
    m_expectedSha256 = UpdateTransfer::isSha256Hex(hex) ? QByteArray::fromHex(hex.toLatin1()) : QByteArray();
}

QString Downloader::safeFileName(const QString& name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._-]+$"));
    // The pattern has no slash, so "a/b.exe" falls back to the default name; the test for a
    // leading dot also rules out "." and "..".
    if (name.isEmpty() || name.size() > kMaxFileNameLength || name.startsWith(QLatin1Char('.'))
        || !plain.match(name).hasMatch())
        return kDefaultFileName;
    return name;
}

double Downloader::round(double value)
{
    // The largest float below 0.5. With 0.5 itself, a scaled value just under one half would be
    // rounded up to 1 by the float addition. A true half still goes up: 0.125 scales to 12.5, the
    // sum rounds to 13, and the result is 0.13.
    const float half = 0.49999997f;
    const float input = static_cast<float>(value);
    const float scaled = input * 100.0f;
    const float shifted = input >= 0.0f ? scaled + half : scaled - half;
    // The cast cuts towards zero, which is why negative input had the half subtracted: -0.125
    // becomes -13 and then -0.13.
    return static_cast<float>(static_cast<long long>(shifted)) / 100.0f;
}

// Not the address that is fetched: it is kept only to be passed back in downloadFinished(), so
// that a receiver can tell which update is meant.
void Downloader::setUrlId(const QString& url)
{
    m_urlId = url;
}

void Downloader::setFileName(const QString& file)
{
    m_fileName = safeFileName(file);
}

void Downloader::setUserAgentString(const QString& agent)
{
    m_userAgentString = agent;
}

// When set, finished() hides the window after emitting downloadFinished(), and installUpdate()
// returns at once; opening the file is then up to the receiver.
void Downloader::setUseCustomInstallProcedures(bool custom)
{
    m_useCustomInstallProcedures = custom;
}

// When set, a failed download, a confirmed cancel or a declined installation ends the application.
void Downloader::setMandatoryUpdate(bool mandatory_update)
{
    m_mandatoryUpdate = mandatory_update;
}

qint64 Downloader::now() const
{
    return m_clock();
}

// On success m_partFile is open for writing and m_targetPath holds the final name; on failure
// *error is set and m_partFile has no name.
bool Downloader::prepareTarget(QString* error)
{
    if (!m_downloadDir.exists() && !m_downloadDir.mkpath(QStringLiteral("."))) {
        *error = tr("Cannot write the download to %1: %2").arg(downloadDir(), tr("the folder cannot be created"));
        return false;
    }
    // Links in the folder's path are resolved here, so that the comparison of folders below works
    // on the real location.
    const QString folder = QFileInfo(m_downloadDir.absolutePath()).canonicalFilePath();
    const QString name = m_fileName.isEmpty() ? kDefaultFileName : m_fileName;
    // Tries the name itself and then "-1" to "-999" before giving up.
    for (int n = 0; n < 1000; ++n) {
        const QString candidate = n == 0 ? name : numberedName(name, n);
        const QString target = QDir(folder).filePath(candidate);
        // The name is a plain one, so its file lies in the folder itself.
        if (QFileInfo(target).absolutePath() != folder)
            break;
        // Both names must be free: the ".part" file is created now, and the final name is needed
        // for the rename at the end.
        if (!isFree(target) || !isFree(target + QStringLiteral(".part")))
            continue;
        m_partFile.setFileName(target + QStringLiteral(".part"));
        // NewOnly refuses anything that appeared meanwhile, links included.
        if (!m_partFile.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            *error = tr("Cannot write the download to %1: %2").arg(m_partFile.fileName(), m_partFile.errorString());
            // The file that blocked the open may belong to someone else. Without a name,
            // removePartFile() cannot delete it. The error text above had to be built first, as it
            // uses the name.
            m_partFile.setFileName(QString());
            return false;
        }
        m_targetPath = target;
        return true;
    }
    *error = tr("Cannot write the download to %1: %2").arg(downloadDir(), tr("no free file name"));
    return false;
}

// Expects the checksum, and the file name if one is wanted, to be set beforehand. The window is
// shown only once the request is sent; a refusal before that appears as fail()'s message box.
void Downloader::startDownload(const QUrl& url)
{
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_stopButton->setText(tr("Stop"));
    m_downloadLabel->setText(tr("Downloading updates"));
    m_timeLabel->setText(tr("Time remaining") + QStringLiteral(": ") + tr("unknown"));
    m_openButton->setEnabled(false);
    m_openButton->setVisible(false);

    // The old reply is detached before anything is reset, so none of its signals can reach the new
    // download's state.
    clearUp();
    removePartFile();
    m_failure.clear();
    m_userCancelled = false;
    m_written = 0;
    m_hash.reset();
    m_verifiedPath.clear();
    m_verifiedSha256.clear();
    m_targetPath.clear();

    if (!UpdateTransfer::isSecureAddress(url)) {
        m_state = State::Ended;
        fail(tr("Only secure (https) addresses are downloaded: %1").arg(url.toDisplayString()));
        return;
    }
    // Checked before a file is created or the network is used.
    if (m_expectedSha256.isEmpty()) {
        m_state = State::Ended;
        fail(tr("The update cannot be verified: it comes without a checksum."));
        return;
    }
    QString error;
    // The target is opened before the request, so a folder that cannot be written costs no
    // transfer.
    if (!prepareTarget(&error)) {
        m_state = State::Ended;
        fail(error);
        return;
    }

    m_reply = m_manager->get(UpdateTransfer::request(url, m_userAgentString));
    // finished() later asks UpdateTransfer::pastDeadline() whether this limit was what ended the
    // reply.
    UpdateTransfer::limitDuration(m_reply, UpdateTransfer::downloadDeadlineMs());
    m_startTime = now();
    m_state = State::Downloading;
    connect(m_reply, &QNetworkReply::downloadProgress, this, &Downloader::updateProgress);
    connect(m_reply, &QNetworkReply::finished, this, &Downloader::finished);
    connect(m_reply, &QNetworkReply::errorOccurred, this, &Downloader::onError);
    connect(m_reply, &QNetworkReply::readyRead, this, &Downloader::onReadyRead);
    showNormal();
}

void Downloader::updateProgress(qint64 received, qint64 total)
{
    // A redirect's own response is not the download.
    if (!m_reply || m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid())
        return;
    // Stops early when the announced size is already too large. An unknown size is reported as -1
    // and passes here; writeFile() counts the bytes that really arrive.
    if (total > m_maximumSize) {
        // Set before abort(), which leads into finished() where this text is read. That call also
        // clears m_reply, so nothing below may run afterwards.
        m_failure = tr("The download is larger than the %1 MB allowed.").arg(m_maximumSize / 1048576);
        m_reply->abort();
        return;
    }
    m_progressBar->setMinimum(0);
    // Without a known size there is no percentage: a range of 0 to 0 turns the bar into a busy
    // indicator.
    if (total <= 0) {
        m_progressBar->setMaximum(0);
        m_progressBar->setValue(-1);
        m_downloadLabel->setText(tr("Downloading Updates") + QStringLiteral("..."));
        m_timeLabel->setText(QStringLiteral("%1: %2").arg(tr("Time Remaining"), tr("Unknown")));
        return;
    }
    m_progressBar->setMaximum(100);
    // Computed in 64 bits, since 100 times a download of 1 GiB does not fit in 32. For example, 50
    // of 200 bytes gives 25.
    m_progressBar->setValue(static_cast<int>(received * 100 / total));
    calculateSizes(received, total);
    calculateTimeRemaining(received, total);
}

void Downloader::onReadyRead()
{
    writeFile(0, 0);
}

// Ignores its arguments and takes whatever the reply has buffered. It runs on readyRead and once
// more from finished() for the remainder.
void Downloader::writeFile(qint64, qint64)
{
    // Once a failure is recorded, late data is dropped. The body of a redirect response must not
    // get into the file or the hash.
    if (!m_reply || !m_failure.isEmpty() || !m_partFile.isOpen()
        || m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid())
        return;
    const QByteArray data = m_reply->readAll();
    if (data.isEmpty())
        return;
    // Tested before writing, so the file never grows past the limit; a download of exactly the
    // limit is accepted.
    if (m_written + data.size() > m_maximumSize) {
        m_failure = tr("The download is larger than the %1 MB allowed.").arg(m_maximumSize / 1048576);
        m_reply->abort();
        return;
    }
    if (m_partFile.write(data) != data.size()) {
        m_failure = tr("Cannot write the download to %1: %2").arg(m_partFile.fileName(), m_partFile.errorString());
        m_reply->abort();
        return;
    }
    // The count and the hash move on only after a complete write, so both describe what was handed
    // to the part file.
    m_written += data.size();
    m_hash.addData(data);
}

void Downloader::calculateSizes(qint64 received, qint64 total)
{
    // Whole-number division drops the fraction before figure() sees the value: 1536 bytes reads as
    // 1 KB, 1048575 as 1023 KB and 1048576 as 1 MB.
    const auto text = [](qint64 n, bool rounded) {
        const auto figure = [rounded](qint64 whole) {
            return rounded ? QString::number(round(double(whole)), 'g', QLocale::FloatingPointShortest)
                           : QString::number(whole);
        };
        if (n <= 1023)
            return tr("%1 bytes").arg(figure(n));
        if (n <= 1048575)
            return tr("%1 KB").arg(figure(n / 1024));
        return tr("%1 MB").arg(figure(n / 1048576));
    };
    m_downloadLabel->setText(tr("Downloading updates") + QStringLiteral(" (") + text(received, false)
                             + QLatin1Char(' ') + tr("of") + QLatin1Char(' ') + text(total, true)
                             + QLatin1Char(')'));
}

void Downloader::calculateTimeRemaining(qint64 received, qint64 total)
{
    // The clock has whole seconds, so during the first one, or after the clock was set back, the
    // label is left as it is.
    const qint64 elapsed = now() - m_startTime;
    if (elapsed <= 0)
        return;
    // The average since the start, in bytes per second, not the current rate. With 10 MB of 40 MB
    // after 20 seconds it is 0.5 MB per second, which leaves 60 seconds.
    const double speed = double(received) / double(elapsed);
    if (!(speed > 0.0)) {
        m_timeLabel->setText(tr("Time remaining") + QStringLiteral(": ") + tr("unknown"));
        return;
    }
    const double t = double(total - received) / speed;
    QString text;
    // Each limit belongs to the smaller unit: 60 reads as "60 seconds" and 7200 as "120 minutes".
    // Adding 0.5 before floor() rounds to the nearest unit, so 90 gives "2 minutes" and 9000
    // "about 3 hours".
    if (t > 7200) {
        const qint64 n = qint64(std::floor(t / 3600 + 0.5));
        text = n > 1 ? tr("about %1 hours").arg(n) : tr("about one hour");
    } else if (t > 60) {
        const qint64 n = qint64(std::floor(t / 60 + 0.5));
        text = n > 1 ? tr("%1 minutes").arg(n) : tr("1 minute");
    } else {
        // Anything under 1.5 seconds, zero included, reads as "1 second".
        const qint64 n = qint64(std::floor(t + 0.5));
        text = n > 1 ? tr("%1 seconds").arg(n) : tr("1 second");
    }
    m_timeLabel->setText(tr("Time remaining") + QStringLiteral(": ") + text);
}

// Decides the outcome. The order of the tests matters, because the size limit, a write error, the
// user, the deadline and a stalled server can all end the reply as a cancelled operation.
void Downloader::finished()
{
    QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    // Fetches data that came without a further readyRead. This call can itself record a failure,
    // so m_failure is tested after it.
    if (m_failure.isEmpty() && reply->error() == QNetworkReply::NoError)
        writeFile(0, 0);
    if (!m_failure.isEmpty()) {
        fail(m_failure);
        return;
    }
    // The user's own cancel ends without a message; cancelDownload() has already hidden the
    // window.
    if (reply->error() == QNetworkReply::OperationCanceledError && m_userCancelled) {
        removePartFile();
        clearUp();
        m_state = State::Idle;
        return;
    }
    // Has to precede the next test, which takes any remaining cancellation for a silent server.
    if (reply->error() == QNetworkReply::OperationCanceledError && UpdateTransfer::pastDeadline(reply)) {
        fail(tr("The download failed: %1").arg(tr("it took too long")));
        return;
    }
    if (reply->error() == QNetworkReply::OperationCanceledError) {
        // Not the user: the transfer went quiet for too long.
        fail(tr("The download failed: %1").arg(tr("the server stopped sending data")));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        fail(tr("The download failed: %1").arg(reply->errorString()));
        return;
    }

    // Complete: flushed, checked, and only then given its name.
    if (!m_partFile.flush()) {
        fail(tr("Cannot write the download to %1: %2").arg(m_partFile.fileName(), m_partFile.errorString()));
        return;
    }
    // Closed so that the file can be read back and renamed by name; close() keeps the name.
    m_partFile.close();
    const QByteArray sum = m_hash.result();
    // The running hash proves what was received, and reading the file again proves what is on
    // disk. Both must agree with the expected checksum.
    if (sum != m_expectedSha256 || fileSha256(m_partFile.fileName()) != sum) {
        fail(tr("The downloaded file does not match its checksum and was deleted."));
        return;
    }
    // The name was free when the download began but may have been taken since. QFile::rename()
    // does not overwrite either.
    if (!isFree(m_targetPath) || !m_partFile.rename(m_targetPath)) {
        fail(tr("Cannot write the download to %1: %2").arg(m_targetPath, m_partFile.errorString()));
        return;
    }
    // After the rename m_partFile carries the final name. Clearing it keeps removePartFile(),
    // called by the next download or the destructor, from deleting the finished installer.
    m_partFile.setFileName(QString());
    m_verifiedPath = m_targetPath;
    m_verifiedSha256 = sum;
    // The reply is released and the state settled before the signal, so receivers see a completed
    // download.
    clearUp();
    m_state = State::Ended;
    Q_EMIT downloadFinished(m_urlId, m_verifiedPath);
    if (m_useCustomInstallProcedures) {
        hide();
        return;
    }
    installUpdate();
}

void Downloader::fail(const QString& message)
{
    removePartFile();
    clearUp();
    m_state = State::Ended;
    // The bar may still be a busy indicator with a maximum of 0.
    m_progressBar->setMaximum(100);
    m_progressBar->setValue(0);
    m_downloadLabel->setText(tr("Download failed"));
    m_timeLabel->setText(message);
    // The same button now closes the window, because cancelDownload() finds no transfer running.
    m_stopButton->setText(tr("Close"));
    m_openButton->setEnabled(false);
    m_openButton->setVisible(false);
    // Blocks until the user dismisses the box, so a mandatory update closes the application only
    // after its message was seen.
    showError(message);
    if (m_mandatoryUpdate)
        UpdateTransfer::closeApplication();
}

void Downloader::removePartFile()
{
    // Only the ".part" file this download created: m_partFile names it
    // from its creation until it is renamed or removed.
    if (m_partFile.fileName().isEmpty())
        return;
    m_partFile.close();
    m_partFile.remove();
    // An empty name means there is no part file to remove, so calling this again does nothing.
    m_partFile.setFileName(QString());
}

void Downloader::showError(const QString& text)
{
    QMessageBox box(QMessageBox::Critical, tr("Error"), QString(), QMessageBox::Close);
    // Messages carry addresses and names from the update document: shown as
    // written, never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.exec();
}

// Reached from finished() and again from the Open button.
void Downloader::installUpdate()
{
    if (m_useCustomInstallProcedures)
        return;
    m_stopButton->setText(tr("Close"));
    m_downloadLabel->setText(tr("Download complete!"));
    m_timeLabel->setText(tr("The installer will open separately") + QStringLiteral("..."));

    QMessageBox box;
    box.setIcon(QMessageBox::Question);
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Ok);
    box.setInformativeText(tr("Click \"OK\" to begin installing the update"));
    box.setText(QStringLiteral("<h3>")
                + (m_mandatoryUpdate ? tr("In order to install the update, you may need to quit the application. "
                                          "This is a mandatory update, exiting now will close the application")
                                     : tr("In order to install the update, you may need to quit the application."))
                + QStringLiteral("</h3>"));
    if (box.exec() == QMessageBox::Ok) {
        // The application closes only if the file was handed over. Otherwise openDownload() has
        // shown the reason and the application keeps running.
        if (openDownload()) {
            hide();
            UpdateTransfer::closeApplication();
        }
        return;
    }
    if (m_mandatoryUpdate) {
        UpdateTransfer::closeApplication();
        return;
    }
    // The window stays, so that Open can still be clicked.
    m_openButton->setEnabled(true);
    m_openButton->setVisible(true);
    m_timeLabel->setText(tr("Click the \"Open\" button to apply the update"));
}

// Returns true when the desktop accepted the file, which does not tell whether the installer then
// ran properly.
bool Downloader::openDownload()
{
    if (m_verifiedPath.isEmpty()) {
        showError(tr("Cannot find downloaded update!"));
        return false;
    }
    // Still the very file that was checked: no link put in its place, the
    // same bytes.
    const QFileInfo info(m_verifiedPath);
    // isFile() follows links, so links are tested separately. The costly hash comes last, and a
    // file that cannot be read fails it.
    if (info.isSymLink() || !info.isFile() || fileSha256(m_verifiedPath) != m_verifiedSha256) {
        showError(tr("The downloaded update has changed since it was checked and is not opened."));
        return false;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(m_verifiedPath))) {
        showError(tr("Cannot execute downloaded package!"));
        return false;
    }
    return true;
}

void Downloader::cancelDownload()
{
    // With no transfer running the button just closes the window. After a mandatory update has
    // ended, in failure or success, closing it also ends the application.
    if (m_state != State::Downloading || !m_reply || m_reply->isFinished()) {
        const bool ended = m_state == State::Ended;
        hide();
        if (ended && m_mandatoryUpdate)
            UpdateTransfer::closeApplication();
        return;
    }
    QMessageBox box;
    box.setWindowTitle(tr("Updater"));
    box.setIcon(QMessageBox::Question);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setText(m_mandatoryUpdate ? tr("Are you sure you want to cancel the download? This is a mandatory update, "
                                       "exiting now will close the application")
                                  : tr("Are you sure you want to cancel the download?"));
    if (box.exec() != QMessageBox::Yes)
        return;
    hide();
    // The question box runs its own event loop, so the download may have finished while it was
    // open and m_reply may be null by now.
    if (m_reply) {
        // Set before abort(), so that finished() recognises the user's cancel and stays silent.
        m_userCancelled = true;
        m_reply->abort();
    }
    if (m_mandatoryUpdate)
        UpdateTransfer::closeApplication();
}

// Empty because finished() follows an error too and handles it there.
void Downloader::onError()
{
}

void Downloader::clearUp()
{
    if (!m_reply)
        return;
    QNetworkReply* reply = m_reply;
    // Cleared and disconnected before close(), so nothing the reply still emits can lead back into
    // this object's slots.
    m_reply = nullptr;
    reply->disconnect(this);
    reply->close();
    // Deletion is deferred because this often runs inside a slot called by the reply's own
    // finished() signal.
    reply->deleteLater();
}
