// The registry: one Updater per exact address, settings and queries by
// address, and its signals relayed with the Updater's own address.
#include "updater/UpdateRegistry.h"
#include "updater/update_check_fixture.h"

namespace pxtest {
namespace {

// Both calls to getInstance must give the same pointer, so settings made in one test are still
// there in the next. That is why each test here uses addresses of its own.
TEST(UpdateRegistry, AddressesThatDifferInCaseGetTwoUpdaters)
{
    UpdateRegistry* registry = UpdateRegistry::getInstance();
    EXPECT_EQ(registry, UpdateRegistry::getInstance());
    // These addresses differ only in "case" and "CASE". A lookup that folded case would hand back
    // one Updater for both, and their settings would mix.
    Updater* lower = registry->getUpdater("https://pictavo.example/case/update.json");
    Updater* upper = registry->getUpdater("https://pictavo.example/CASE/update.json");
    EXPECT_NE(lower, upper);
    // Asked again after the second address was added, the first still gives its old pointer, so
    // registering an address does not replace an earlier one.
    EXPECT_EQ(lower, registry->getUpdater("https://pictavo.example/case/update.json"));
    EXPECT_EQ(lower->url(), "https://pictavo.example/case/update.json");
    EXPECT_EQ(upper->url(), "https://pictavo.example/CASE/update.json");
}

TEST(UpdateRegistry, AGetterRegistersANewAddress)
{
    UpdateRegistry* registry = UpdateRegistry::getInstance();
    const QString address = "https://pictavo.example/never-seen.json";
    // The query comes before getUpdater, so it meets an address the registry has not seen and must
    // answer false instead of failing.
    EXPECT_FALSE(registry->getUpdateAvailable(address));
    Updater* updater = registry->getUpdater(address);
    EXPECT_EQ(updater->url(), address);
    EXPECT_EQ(registry->getUpdater(address), updater);
}

TEST(UpdateRegistry, SettingsAndQueriesReachTheAddressesUpdater)
{
    UpdateRegistry* registry = UpdateRegistry::getInstance();
    const QString a = "https://pictavo.example/settings-a.json";
    const QString b = "https://pictavo.example/settings-b.json";
    // No getUpdater call precedes the setters, so the first one has to work on a new address. The
    // values mostly differ from the defaults checked for b below, so a setter that did nothing, or
    // that changed b as well, would show.
    registry->setModuleName(a, "Module A");
    registry->setModuleChannel(a, 3);
    registry->setNotifyOnUpdate(a, false);
    registry->setNotifyOnFinish(a, true);
    registry->setPlatformKey(a, "linux");
    registry->setModuleVersion(a, "4.5.6");
    registry->setDownloaderEnabled(a, false);
    registry->setUserAgentString(a, "Agent/1");
    registry->setUseCustomAppcast(a, true);
    registry->setUseCustomInstallProcedures(a, true);
    registry->setMandatoryUpdate(a, true);
    registry->setDownloadDir(a, "/tmp/pictavo-registry-test");

    Updater* ua = registry->getUpdater(a);
    EXPECT_EQ(registry->getModuleName(a), "Module A");
    EXPECT_EQ(ua->channel(), 3);
    EXPECT_FALSE(registry->getNotifyOnUpdate(a));
    EXPECT_TRUE(registry->getNotifyOnFinish(a));
    EXPECT_EQ(registry->getPlatformKey(a), "linux");
    EXPECT_EQ(registry->getModuleVersion(a), "4.5.6");
    EXPECT_FALSE(registry->getDownloaderEnabled(a));
    EXPECT_EQ(registry->getUserAgentString(a), "Agent/1");
    // One registry call has to reach the Updater's downloader too, so the agent is read back from
    // both places.
    EXPECT_EQ(ua->downloader()->userAgentString(), "Agent/1");
    EXPECT_TRUE(registry->usesCustomAppcast(a));
    EXPECT_TRUE(registry->usesCustomInstallProcedures(a));
    EXPECT_TRUE(ua->mandatoryUpdate());
    EXPECT_EQ(ua->downloader()->downloadDir(), "/tmp/pictavo-registry-test");
    // No check has run for this address, so the texts that come from an update document are still
    // empty.
    EXPECT_TRUE(registry->getOpenUrl(a).isEmpty());
    EXPECT_TRUE(registry->getChangelog(a).isEmpty());
    EXPECT_TRUE(registry->getDownloadUrl(a).isEmpty());
    EXPECT_TRUE(registry->getLatestVersion(a).isEmpty());

    // The other address keeps the defaults.
    EXPECT_EQ(registry->getModuleName(b), QCoreApplication::applicationName());
    EXPECT_EQ(registry->getPlatformKey(b), "osx");
    EXPECT_TRUE(registry->getNotifyOnUpdate(b));
    EXPECT_FALSE(registry->getNotifyOnFinish(b));
    EXPECT_TRUE(registry->getDownloaderEnabled(b));
    EXPECT_FALSE(registry->usesCustomAppcast(b));
    EXPECT_FALSE(registry->usesCustomInstallProcedures(b));
    EXPECT_EQ(registry->getUserAgentString(b),
              QCoreApplication::applicationName() + "/" + QCoreApplication::applicationVersion());
    EXPECT_EQ(registry->getUpdater(b)->downloader()->downloadDir(), QDir::homePath() + "/Downloads");
}

TEST(UpdateRegistry, SignalsCarryTheAddressAfterARedirect)
{
    trustTestCertificate();
    HttpsTestServer server(certificateDir() + "/trusted.crt", certificateDir() + "/trusted.key");
    ASSERT_TRUE(server.listen());
    QJsonObject e = entry("2.0");
    server.route("/moved.json", HttpsTestServer::ok(documentWith({e})));
    server.route("/update.json", HttpsTestServer::redirect(308, server.url("/moved.json")));
    const QString address = server.url("/update.json");

    UpdateRegistry* registry = UpdateRegistry::getInstance();
    // Name and platform key select the entry, and installed version 1.0 makes its 2.0 an update.
    registry->setModuleName(address, "Pictavo");
    registry->setModuleVersion(address, "1.0");
    registry->setPlatformKey(address, "linux");
    // Nothing in this test clicks a message box, so an open prompt would hold up the check until
    // the wait runs out.
    registry->setNotifyOnUpdate(address, false);
    QSignalSpy finished(registry, &UpdateRegistry::checkingFinished);
    registry->checkForUpdates(address);
    ASSERT_TRUE(finished.wait(10000));
    // The signal carries the address the Updater holds after the redirect, while the queries below
    // still find it under the address it was registered with. A receiver cannot assume that the
    // two are equal.
    EXPECT_EQ(finished[0][0].toString(), server.url("/moved.json"));
    EXPECT_TRUE(registry->getUpdateAvailable(address));
    EXPECT_EQ(registry->getLatestVersion(address), "2.0");

    // The appcast signal is relayed too.
    registry->setUseCustomAppcast(address, true);
    QSignalSpy appcast(registry, &UpdateRegistry::appcastDownloaded);
    registry->checkForUpdates(address);
    ASSERT_TRUE(appcast.wait(10000));
    EXPECT_EQ(appcast[0][0].toString(), server.url("/moved.json"));
    // The body is compared byte for byte with what the server sent, so it must not be parsed and
    // written out again on the way.
    EXPECT_EQ(appcast[0][1].toByteArray(), documentWith({e}));
}

} // namespace
} // namespace pxtest
