/*
 * Keeps a process-wide table of update checks keyed by address and passes calls through to them.
 * Every forwarding method goes through getUpdater(), which looks the address up and, on a miss,
 * makes the Updater and ties its signals to the registry's own. The table lives in function-local
 * statics beside the object, so the destructor has to empty it by hand. Settings belong in place
 * before checkForUpdates(), because the answer comes later, through the signals.
 */
#include "updater/UpdateRegistry.h"

#include "updater/Updater.h"

#include <QCoreApplication>
#include <QList>
#include <QStringList>

namespace {

// Side by side for the whole run: index i of one belongs to index i of the
// other. Entries are only appended.
QStringList& addresses()
{
    static QStringList list;
    return list;
}

// Owned by the registry: the Updaters are made without a parent and deleted in its destructor.
QList<Updater*>& updaters()
{
    static QList<Updater*> list;
    return list;
}

UpdateRegistry*& instanceSlot()
{
    static UpdateRegistry* instance = nullptr;
    return instance;
}

} // namespace

UpdateRegistry::UpdateRegistry() = default;

UpdateRegistry::~UpdateRegistry()
{
    addresses().clear();
    // The application object is going away: no event loop will run the
    // deferred deletions, so the checks (and their windows) go now.
    const QList<Updater*> all = updaters();
    // Emptied before the deletions, so that the table holds no pointer to an Updater that is
    // already gone.
    updaters().clear();
    qDeleteAll(all);
}

UpdateRegistry* UpdateRegistry::getInstance()
{
    UpdateRegistry*& instance = instanceSlot();
    if (!instance) {
        instance = new UpdateRegistry;
        // Called while the application object is destroyed, before its
        // windows go.
        qAddPostRoutine(&UpdateRegistry::destroyInstance);
    }
    return instance;
}

void UpdateRegistry::destroyInstance()
{
    UpdateRegistry*& instance = instanceSlot();
    delete instance;
    // Back to null, so that a later getInstance() makes a new object instead of returning the
    // deleted one.
    instance = nullptr;
}

// The key is the address as first passed in and stays so after a redirect. If A leads to B, the
// signals carry B, but the Updater is still found under A; asking for B makes a second one with
// default settings. Callers therefore keep using the address they started with.
Updater* UpdateRegistry::getUpdater(const QString& url)
{
    const qsizetype index = addresses().indexOf(url);
    if (index >= 0)
        return updaters().at(index);
    auto* updater = new Updater;
    updater->setUrl(url);
    addresses().append(url);
    updaters().append(updater);
    // Connected once, when the Updater is made; a look-up that finds one returns earlier, so a
    // signal is not relayed twice.
    connect(updater, &Updater::checkingFinished, this, &UpdateRegistry::checkingFinished);
    connect(updater, &Updater::downloadFinished, this, &UpdateRegistry::downloadFinished);
    connect(updater, &Updater::appcastDownloaded, this, &UpdateRegistry::appcastDownloaded);
    return updater;
}

// Queries create too: asking about an address not seen before makes an Updater and returns its
// defaults, here false, and true for getNotifyOnUpdate().
bool UpdateRegistry::usesCustomAppcast(const QString& url) { return getUpdater(url)->customAppcast(); }
bool UpdateRegistry::getNotifyOnUpdate(const QString& url) { return getUpdater(url)->notifyOnUpdate(); }
bool UpdateRegistry::getNotifyOnFinish(const QString& url) { return getUpdater(url)->notifyOnFinish(); }
bool UpdateRegistry::getUpdateAvailable(const QString& url) { return getUpdater(url)->updateAvailable(); }
bool UpdateRegistry::getDownloaderEnabled(const QString& url) { return getUpdater(url)->downloaderEnabled(); }
bool UpdateRegistry::usesCustomInstallProcedures(const QString& url)
{
    return getUpdater(url)->useCustomInstallProcedures();
}
QString UpdateRegistry::getOpenUrl(const QString& url) { return getUpdater(url)->openUrl(); }
QString UpdateRegistry::getChangelog(const QString& url) { return getUpdater(url)->changelog(); }
QString UpdateRegistry::getModuleName(const QString& url) { return getUpdater(url)->moduleName(); }
QString UpdateRegistry::getDownloadUrl(const QString& url) { return getUpdater(url)->downloadUrl(); }
QString UpdateRegistry::getPlatformKey(const QString& url) { return getUpdater(url)->platformKey(); }
QString UpdateRegistry::getLatestVersion(const QString& url) { return getUpdater(url)->latestVersion(); }
QString UpdateRegistry::getModuleVersion(const QString& url) { return getUpdater(url)->moduleVersion(); }
QString UpdateRegistry::getUserAgentString(const QString& url) { return getUpdater(url)->userAgentString(); }

// Returns before the server has answered. The user agent is read now, while platform key, module
// name, channel and version are read when the reply arrives.
void UpdateRegistry::checkForUpdates(const QString& url) { getUpdater(url)->checkForUpdates(); }
void UpdateRegistry::setModuleName(const QString& url, const QString& name) { getUpdater(url)->setModuleName(name); }
void UpdateRegistry::setModuleChannel(const QString& url, int channel) { getUpdater(url)->setChannel(channel); }
void UpdateRegistry::setNotifyOnUpdate(const QString& url, bool notify) { getUpdater(url)->setNotifyOnUpdate(notify); }
void UpdateRegistry::setNotifyOnFinish(const QString& url, bool notify) { getUpdater(url)->setNotifyOnFinish(notify); }
void UpdateRegistry::setPlatformKey(const QString& url, const QString& platform)
{
    getUpdater(url)->setPlatformKey(platform);
}
void UpdateRegistry::setModuleVersion(const QString& url, const QString& version)
{
    getUpdater(url)->setModuleVersion(version);
}
void UpdateRegistry::setDownloaderEnabled(const QString& url, bool enabled)
{
    getUpdater(url)->setDownloaderEnabled(enabled);
}
void UpdateRegistry::setUserAgentString(const QString& url, const QString& agent)
{
    getUpdater(url)->setUserAgentString(agent);
}
void UpdateRegistry::setUseCustomAppcast(const QString& url, bool customAppcast)
{
    getUpdater(url)->setUseCustomAppcast(customAppcast);
}
void UpdateRegistry::setUseCustomInstallProcedures(const QString& url, bool custom)
{
    getUpdater(url)->setUseCustomInstallProcedures(custom);
}
// Holds until a matching entry of the document carries its own "mandatory-update", which replaces
// this value.
void UpdateRegistry::setMandatoryUpdate(const QString& url, bool mandatory_update)
{
    getUpdater(url)->setMandatoryUpdate(mandatory_update);
}
void UpdateRegistry::setDownloadDir(const QString& url, const QString& downloadDir)
{
    getUpdater(url)->setDownloadDir(downloadDir);
}
