#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class Downloader;
class QNetworkAccessManager;
class QNetworkReply;

// One update check against one update document (JSON over HTTPS): picks the
// entry of this platform, module and release channel, compares its version
// with the running one and, when it is newer, asks the user whether to
// download it (with the Downloader it owns) or opens its web page.
//
// An entry of the document:
//   { "module-name": "...", "channel": 0, "latest-version": "1.2.0",
//     "download-url": "https://...", "sha256": "<64 hex digits>",
//     "open-url": "https://...", "changelog": "...", "mandatory-update": false }
// Without "sha256" the installer is not downloaded: Yes opens its address in
// the browser instead. A "latest-version" that is not a plain version
// (digits and dots, UpdateTransfer::isPlainVersion) makes the check end as
// one that failed; the prompt shows its texts as plain text.
class Updater : public QObject
{
    Q_OBJECT
public:
    Updater();
    ~Updater() override;

    QString url() const { return m_url; }
    QString openUrl() const { return m_openUrl; }
    QString changelog() const { return m_changelog; }
    QString moduleName() const { return m_moduleName; }
    QString downloadUrl() const { return m_downloadUrl; }
    QString platformKey() const { return m_platformKey; }
    QString latestVersion() const { return m_latestVersion; }
    QString userAgentString() const { return m_userAgentString; }
    QString moduleVersion() const { return m_moduleVersion; }
    // The installer's SHA-256 as the document gives it (empty without one).
    QString downloadSha256() const { return m_downloadSha256; }
    bool customAppcast() const { return m_customAppcast; }
    bool notifyOnUpdate() const { return m_notifyOnUpdate; }
    bool notifyOnFinish() const { return m_notifyOnFinish; }
    bool mandatoryUpdate() const { return m_mandatoryUpdate; }
    bool updateAvailable() const { return m_updateAvailable; }
    bool downloaderEnabled() const { return m_downloaderEnabled; }
    bool useCustomInstallProcedures() const;
    int channel() const { return m_channel; }
    Downloader* downloader() const { return m_downloader; }

    // True when version x is newer than version y ("1.10" > "1.9").
    static bool compare(const QString& x, const QString& y);

Q_SIGNALS:
    void checkingFinished(const QString& url);
    void downloadFinished(const QString& url, const QString& filepath);
    void appcastDownloaded(const QString& url, const QByteArray& data);

public Q_SLOTS:
    void checkForUpdates();
    void setUrl(const QString& url);
    void setModuleName(const QString& name);
    void setNotifyOnUpdate(bool notify);
    void setNotifyOnFinish(bool notify);
    void setUserAgentString(const QString& agent);
    void setModuleVersion(const QString& version);
    void setDownloaderEnabled(bool enabled);
    void setPlatformKey(const QString& platformKey);
    void setUseCustomAppcast(bool customAppcast);
    void setUseCustomInstallProcedures(bool custom);
    void setMandatoryUpdate(bool mandatory_update);
    void setDownloadDir(const QString& downloadDir);
    void setChannel(int channel);

private Q_SLOTS:
    void onReply(QNetworkReply* reply);
    void setUpdateAvailable(bool available);

private:
    void readDocument(const QByteArray& body);
    void finishWithoutUpdate();
    void openInBrowser(const QString& address);

    QString m_url;
    QString m_userAgentString;
    bool m_customAppcast = false;
    bool m_notifyOnUpdate = true;
    bool m_notifyOnFinish = false;
    bool m_updateAvailable = false;
    bool m_downloaderEnabled = true;
    bool m_mandatoryUpdate = false;
    int m_channel = 0;
    QString m_openUrl;
    QString m_platformKey = QStringLiteral("osx");
    QString m_changelog;
    QString m_moduleName;
    QString m_downloadUrl;
    QString m_downloadSha256;
    QString m_moduleVersion;
    QString m_latestVersion;
    Downloader* m_downloader = nullptr;
    QNetworkAccessManager* m_manager = nullptr;
    // A prompt is open: replies arriving meanwhile are dropped.
    bool m_prompting = false;
};
