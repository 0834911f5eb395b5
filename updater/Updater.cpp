/*
 * Fetches an update document, finds the entry that fits this module and leads the user from the
 * prompt to a download or a web page. checkForUpdates() sends the request, onReply() filters
 * failures and oversized bodies, readDocument() fills the result fields, and setUpdateAvailable()
 * stores the outcome and shows the box. checkingFinished() follows once that box is closed. The
 * box runs its own event loop, so m_prompting makes results that arrive meanwhile be dropped. With
 * a custom appcast the raw body is handed out and nothing is parsed.
 */
#include "updater/Updater.h"

#include "updater/Downloader.h"
#include "updater/UpdateTransfer.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

namespace {

// The reply was stopped because the document is larger than allowed.
const char* const kTooLarge = "pxDocumentTooLarge";

// The box's text as a heading, shown exactly as written: nothing in it is
// read as markup, whatever a document put into it.
void setHeading(QMessageBox& box, const QString& text)
{
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    // The label is found by the object name Qt gives it; if there is none, the text simply keeps
    // its normal font.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        QFont font = label->font();
        font.setBold(true);
        // A font sized in pixels reports -1 here and keeps its size; a 10 point font becomes 11.7.
        if (font.pointSizeF() > 0)
            font.setPointSizeF(font.pointSizeF() * 1.17);
        label->setFont(font);
    }
}

} // namespace

// Application name and version are read once, here, so they must be set before the first Updater
// is made. For "App" and "1.2.0" the user agent is "App/1.2.0".
Updater::Updater()
    : m_userAgentString(QStringLiteral("%1/%2").arg(QCoreApplication::applicationName(),
                                                    QCoreApplication::applicationVersion()))
    , m_moduleName(QCoreApplication::applicationName())
    , m_moduleVersion(QCoreApplication::applicationVersion())
    , m_downloader(new Downloader)
    , m_manager(new QNetworkAccessManager)
{
    m_downloader->setUserAgentString(m_userAgentString);
    connect(m_downloader, &Downloader::downloadFinished, this, &Updater::downloadFinished);
    // One slot serves all replies of this manager, so checks that overlap are each handled as they
    // finish.
    connect(m_manager, &QNetworkAccessManager::finished, this, &Updater::onReply);
}

Updater::~Updater()
{
    // Neither object has a parent, so both are deleted by hand. Replies still running are children
    // of the manager and go with it, along with their deadline timers.
    delete m_downloader;
    delete m_manager;
}

bool Updater::useCustomInstallProcedures() const
{
    return m_downloader->useCustomInstallProcedures();
}

void Updater::setUrl(const QString& url) { m_url = url; }
void Updater::setModuleName(const QString& name) { m_moduleName = name; }
void Updater::setNotifyOnUpdate(bool notify) { m_notifyOnUpdate = notify; }
void Updater::setNotifyOnFinish(bool notify) { m_notifyOnFinish = notify; }
void Updater::setModuleVersion(const QString& version) { m_moduleVersion = version; }
void Updater::setDownloaderEnabled(bool enabled) { m_downloaderEnabled = enabled; }
void Updater::setPlatformKey(const QString& platformKey) { m_platformKey = platformKey; }
void Updater::setUseCustomAppcast(bool customAppcast) { m_customAppcast = customAppcast; }
// Kept in the downloader alone, like the download directory; the getter reads it back from there.
void Updater::setUseCustomInstallProcedures(bool custom) { m_downloader->setUseCustomInstallProcedures(custom); }
void Updater::setMandatoryUpdate(bool mandatory_update) { m_mandatoryUpdate = mandatory_update; }
void Updater::setDownloadDir(const QString& downloadDir) { m_downloader->setDownloadDir(downloadDir); }
void Updater::setChannel(int channel) { m_channel = channel; }

// Stored twice because the document and the installer are requested by different objects.
void Updater::setUserAgentString(const QString& agent)
{
    m_userAgentString = agent;
    m_downloader->setUserAgentString(agent);
}

void Updater::checkForUpdates()
{
    const QUrl address(m_url);
    if (!UpdateTransfer::isSecureAddress(address)) {
        // Never fetched: it ends like a check that could not reach its
        // server, once the caller is back in the event loop.
        QTimer::singleShot(0, this, [this] {
            // The same rule as in onReply(): a result that comes while a box is open is dropped,
            // without checkingFinished().
            if (!m_prompting)
                finishWithoutUpdate();
        });
        return;
    }
    QNetworkReply* reply = m_manager->get(UpdateTransfer::request(address, m_userAgentString));
    // The total is -1 while the length is unknown, so the received count has to be tested as well.
    // 1048576 bytes still pass; one more ends the transfer. The mark is set first because abort()
    // emits finished(), which leads into onReply() before the call returns.
    const auto limit = [reply](qint64 received, qint64 total) {
        if (received > UpdateTransfer::kMaxDocumentBytes || total > UpdateTransfer::kMaxDocumentBytes) {
            reply->setProperty(kTooLarge, true);
            reply->abort();
        }
    };
    connect(reply, &QNetworkReply::downloadProgress, reply, limit);
    UpdateTransfer::limitDuration(reply, UpdateTransfer::documentDeadlineMs());
}

void Updater::onReply(QNetworkReply* reply)
{
    // Scheduled first, so that every return below leaves the reply to be freed.
    reply->deleteLater();
    if (m_prompting)
        return;
    if (reply->error() != QNetworkReply::NoError || reply->property(kTooLarge).toBool()) {
        finishWithoutUpdate();
        return;
    }
    // The network layer has followed any redirect: from then on the
    // document's address is where it was found.
    if (reply->url() != reply->request().url())
        m_url = reply->url().toString();
    const QByteArray body = reply->readAll();
    // Tested again on the bytes actually read, so the bound does not rest on the progress signals
    // alone.
    if (body.size() > UpdateTransfer::kMaxDocumentBytes) {
        finishWithoutUpdate();
        return;
    }
    // The receiver of the body judges it: no box is shown here and updateAvailable() keeps its
    // earlier value.
    if (m_customAppcast) {
        Q_EMIT appcastDownloaded(m_url, body);
        Q_EMIT checkingFinished(m_url);
        return;
    }
    readDocument(body);
}

// The shared end of checks that failed or gave an unusable document. After a failed transfer the
// URLs, changelog and version of an earlier document remain readable; only readDocument() clears
// them.
void Updater::finishWithoutUpdate()
{
    setUpdateAvailable(false);
    Q_EMIT checkingFinished(m_url);
}

void Updater::readDocument(const QByteArray& body)
{
    // A document without this module's entry offers no update, whatever an
    // earlier check found.
    m_openUrl.clear();
    m_changelog.clear();
    m_downloadUrl.clear();
    m_latestVersion.clear();
    m_downloadSha256.clear();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        finishWithoutUpdate();
        return;
    }
    // A missing key or a value that is not an array gives an empty array: the loop does not run
    // and the version stays empty.
    const QJsonArray entries = document.object().value(m_platformKey).toArray();
    for (const QJsonValue& value : entries) {
        const QJsonObject entry = value.toObject();
        if (entry.value(QLatin1String("module-name")).toString() != m_moduleName
            || entry.value(QLatin1String("channel")).toInt(0) != m_channel)
            continue;
        // The version is shown to the user and compared: anything but a
        // plain version makes the document as unusable as one that does not
        // parse. Without the key there is simply no newer version.
        const QJsonValue version = entry.value(QLatin1String("latest-version"));
        // toString() gives an empty string for anything but a JSON string, so a number such as 2
        // is refused too. The return ends the whole check; later entries are not tried.
        if (!version.isUndefined() && !UpdateTransfer::isPlainVersion(version.toString())) {
            finishWithoutUpdate();
            return;
        }
        m_openUrl = entry.value(QLatin1String("open-url")).toString();
        m_changelog = entry.value(QLatin1String("changelog")).toString();
        m_downloadUrl = entry.value(QLatin1String("download-url")).toString();
        m_latestVersion = entry.value(QLatin1String("latest-version")).toString();
        const QString sha256 = entry.value(QLatin1String("sha256")).toString();
        // A malformed checksum is treated like a missing one and leaves the field empty, which
        // rules out the built-in download.
        if (UpdateTransfer::isSha256Hex(sha256))
            m_downloadSha256 = sha256;
        // Without the key the value stays as it was, whether set by the caller or by an earlier
        // document. A value that is not a boolean counts as false.
        if (entry.contains(QLatin1String("mandatory-update")))
            m_mandatoryUpdate = entry.value(QLatin1String("mandatory-update")).toBool();
        // The first matching entry wins; later ones for the same module and channel are not looked
        // at.
        break;
    }
    // Copied because the box may stay open for long, and setUrl() may change m_url while its event
    // loop runs.
    const QString address = m_url;
    setUpdateAvailable(compare(m_latestVersion, m_moduleVersion));
    Q_EMIT checkingFinished(address);
}

// Compares part by part as numbers: for "1.10" and "1.9" the first parts are equal and 10 > 9
// decides, where a text comparison would say the opposite. If all common parts are equal, the
// longer version is newer, so "1.2.0" beats "1.2" and equal versions give false.
bool Updater::compare(const QString& x, const QString& y)
{
    const QStringList xs = x.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    const QStringList ys = y.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    const qsizetype common = std::min(xs.size(), ys.size());
    for (qsizetype i = 0; i < common; ++i) {
        bool ok = false;
        int a = xs[i].toInt(&ok, 10);
        // Parts that are not numbers, are empty or do not fit an int count as 0. An empty version
        // is thus a single 0 and is not newer than "0.9" or "1.0".
        if (!ok)
            a = 0;
        int b = ys[i].toInt(&ok, 10);
        if (!ok)
            b = 0;
        if (a != b)
            return a > b;
    }
    return xs.size() > ys.size();
}

// Other addresses are ignored silently, so a document cannot make the desktop open a local file or
// another scheme.
void Updater::openInBrowser(const QString& address)
{
    const QUrl url(address);
    if (UpdateTransfer::isSecureAddress(url))
        QDesktopServices::openUrl(url);
}

// The flag is stored before any box opens, so code that runs during the prompt already sees the
// new value. With both notify settings off, nothing else happens.
void Updater::setUpdateAvailable(bool available)
{
    m_updateAvailable = available;

    QMessageBox box;
    box.setIcon(QMessageBox::Information);
    // Sets m_prompting for the length of a scope and clears it on every way out.
    struct Prompting {
        bool& flag;
        explicit Prompting(bool& f) : flag(f) { flag = true; }
        ~Prompting() { flag = false; }
    };

    if (available && (m_notifyOnUpdate || m_notifyOnFinish)) {
        // Both values go into one arg() call: chained calls would also replace a "%2" that occurs
        // inside the first value.
        setHeading(box, tr("Version %1 of %2 has been released!").arg(m_latestVersion, m_moduleName));
        box.setInformativeText(m_mandatoryUpdate
                                   ? tr("Would you like to download the update now? This is a mandatory update, "
                                        "exiting now will close the application.")
                                   : tr("Would you like to download the update now?"));
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        int answer;
        {
            // The scope ends before the answer is acted on, so replies are accepted again while a
            // download runs.
            const Prompting prompting(m_prompting);
            answer = box.exec();
        }
        if (answer == QMessageBox::Yes) {
            // A usable web page takes precedence, even if the entry also has a download address
            // and a checksum.
            const bool openPage = UpdateTransfer::isSecureAddress(QUrl(m_openUrl));
            if (openPage) {
                openInBrowser(m_openUrl);
            } else if (m_downloaderEnabled && !m_downloadSha256.isEmpty()) {
                // The downloader gets everything it needs before the start. The file name is the
                // last part of the address's path, so "/files/setup.dmg" gives "setup.dmg".
                m_downloader->setUrlId(m_url);
                m_downloader->setFileName(QUrl(m_downloadUrl).fileName());
                m_downloader->setMandatoryUpdate(m_mandatoryUpdate);
                m_downloader->setExpectedSha256(m_downloadSha256);
                m_downloader->startDownload(QUrl(m_downloadUrl));
            } else {
                // Without a checksum the installer cannot be verified here:
                // the browser fetches it, and the user decides.
                openInBrowser(m_downloadUrl);
            }
        } else if (m_mandatoryUpdate) {
            // Reached by every answer but Yes. A window that refuses to close keeps the
            // application running even though the update is mandatory.
            UpdateTransfer::closeApplication();
        }
    } else if (!available && m_notifyOnFinish) {
        setHeading(box, tr("Congratulations! You are running the latest version of %1").arg(m_moduleName));
        box.setInformativeText(tr("No updates are available for the moment"));
        box.setStandardButtons(QMessageBox::Close);
        const Prompting prompting(m_prompting);
        box.exec();
    }
}
