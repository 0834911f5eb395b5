#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class Updater;

// The entry point of the update checker: one process-wide object that keeps
// one Updater per update-document address (compared exactly, letter case
// included), made on the first mention of the address, forwards settings and
// queries to it and relays its signals. The url a signal carries is the
// Updater's own address at the time, the redirect target after a redirect.
// The instance lives until the application object is destroyed.
class UpdateRegistry : public QObject
{
    Q_OBJECT
public:
    static UpdateRegistry* getInstance();

    Updater* getUpdater(const QString& url);

    bool usesCustomAppcast(const QString& url);
    bool getNotifyOnUpdate(const QString& url);
    bool getNotifyOnFinish(const QString& url);
    bool getUpdateAvailable(const QString& url);
    bool getDownloaderEnabled(const QString& url);
    bool usesCustomInstallProcedures(const QString& url);
    QString getOpenUrl(const QString& url);
    QString getChangelog(const QString& url);
    QString getModuleName(const QString& url);
    QString getDownloadUrl(const QString& url);
    QString getPlatformKey(const QString& url);
    QString getLatestVersion(const QString& url);
    QString getModuleVersion(const QString& url);
    QString getUserAgentString(const QString& url);

Q_SIGNALS:
    void checkingFinished(const QString& url);
    void appcastDownloaded(const QString& url, const QByteArray& data);
    void downloadFinished(const QString& url, const QString& filepath);

public Q_SLOTS:
    void checkForUpdates(const QString& url);
    void setModuleName(const QString& url, const QString& name);
    void setModuleChannel(const QString& url, int channel);
    void setNotifyOnUpdate(const QString& url, bool notify);
    void setNotifyOnFinish(const QString& url, bool notify);
    void setPlatformKey(const QString& url, const QString& platform);
    void setModuleVersion(const QString& url, const QString& version);
    void setDownloaderEnabled(const QString& url, bool enabled);
    void setUserAgentString(const QString& url, const QString& agent);
    void setUseCustomAppcast(const QString& url, bool customAppcast);
    void setUseCustomInstallProcedures(const QString& url, bool custom);
    void setMandatoryUpdate(const QString& url, bool mandatory_update);
    void setDownloadDir(const QString& url, const QString& downloadDir);

private:
    UpdateRegistry();
    ~UpdateRegistry() override;
    static void destroyInstance();
};
