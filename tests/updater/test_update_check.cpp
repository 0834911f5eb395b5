// The update check over HTTPS against a server of the test's own: which
// entry counts, what the user is asked (answered by clicks), what
// checkingFinished and updateAvailable report, and what is never fetched.
#include "updater/update_check_fixture.h"

#include "updater/UpdateTransfer.h"

#include <QTcpServer>

namespace pxtest {
namespace {

// The texts are written out in full, so any change of wording in the product fails here. This one
// names version 1.3.0 and Pictavo, so a test that compares against it must offer exactly that
// entry.
const QString kReleased = QStringLiteral("Version 1.3.0 of Pictavo has been released!");
const QString kAsk = QStringLiteral("Would you like to download the update now?");
// The same pair of texts is expected after a failed check, so a box with them does not tell
// whether the server was reached.
const QString kLatest = QStringLiteral("Congratulations! You are running the latest version of Pictavo");
const QString kNoUpdates = QStringLiteral("No updates are available for the moment");

// A plain TCP listener on 127.0.0.1 that counts who connects to it.
struct Listener
{
    QTcpServer server;
    // Port 0 lets the system choose a free port. The tests read it back with serverPort() to build
    // their http addresses.
    Listener() { server.listen(QHostAddress::LocalHost, 0); }
    int connections()
    {
        int n = 0;
        // The zero timeout makes this a poll: with nobody connecting it returns at once. Each
        // counted socket is deleted, so a later call does not count it again.
        while (server.waitForNewConnection(0)) {
            delete server.nextPendingConnection();
            ++n;
        }
        return n;
    }
};

// Runs three documents through the same Updater, so each row must also replace the result of the
// row before.
TEST_F(UpdateCheckTest, ANewerEntryIsOfferedAndAnOlderOneIsNot)
{
    struct Case
    {
        const char* version;
        bool available;
        QString text;
        QString informative;
    };
    const Case cases[] = {
        {"1.3.0", true, kReleased, kAsk},
        {"1.2", false, kLatest, kNoUpdates},
        {"1.1.9", false, kLatest, kNoUpdates},
    };
    updater->setNotifyOnFinish(true);
    for (const Case& c : cases) {
        server->route("/update.json", HttpsTestServer::ok(documentWith({entry(c.version)})));
        // The list holds the clicks for the expected boxes in order: an offer is refused with No,
        // the "latest version" box has Close.
        const Result r = check({c.available ? QMessageBox::No : QMessageBox::Close});
        ASSERT_EQ(r.prompts.size(), 1) << c.version;
        EXPECT_EQ(r.prompts[0].text, c.text);
        EXPECT_EQ(r.prompts[0].informativeText, c.informative);
        // Comparing with a list of one checks the address and also that the signal came exactly
        // once for the check.
        EXPECT_EQ(r.finished, QStringList{server->url("/update.json")});
        EXPECT_EQ(updater->updateAvailable(), c.available) << c.version;
        // The version from the document is kept even when it is not newer: after the last row
        // latestVersion is "1.1.9" while updateAvailable is false.
        EXPECT_EQ(updater->latestVersion(), QString::fromLatin1(c.version));
    }
    // Refusing an ordinary update must have no side effects: no page is opened and no window is
    // asked to close.
    EXPECT_TRUE(desktop.opened().isEmpty());
    EXPECT_EQ(window.closeRequests(), 0);
}

// Entries are filtered by exact module name and by channel, and then the first one left wins, not
// the highest. With 1.4 before 1.5 the result is 1.4.
TEST_F(UpdateCheckTest, TheFirstEntryOfModuleAndChannelCounts)
{
    // The entries made by entry() alone serve as the ones without a channel in the table, so the
    // key is added here where a row needs it.
    auto withChannel = [](const QString& version, int channel) {
        QJsonObject e = entry(version);
        e.insert("channel", channel);
        return e;
    };
    struct Case
    {
        const char* name;
        int channel;
        QJsonArray entries;
        const char* latest;
    };
    // An empty last column means that no entry matches. In the "channel 1" row 1.7 is passed over
    // because it is in channel 0, and 1.8 is taken.
    const Case cases[] = {
        {"first of two", 0, {entry("1.4"), entry("1.5")}, "1.4"},
        {"other module first", 0, {entry("2.0", "Other"), entry("1.4")}, "1.4"},
        {"module name is case-sensitive", 0, {entry("2.0", "pictavo")}, ""},
        {"missing channel is channel 0", 0, {entry("1.6")}, "1.6"},
        {"missing channel is not channel 1", 1, {entry("1.6")}, ""},
        {"channel 1", 1, {withChannel("1.7", 0), withChannel("1.8", 1)}, "1.8"},
    };
    updater->setNotifyOnUpdate(false);
    for (const Case& c : cases) {
        // The Updater is shared by the rows, so the channel is set each time, or a row would run
        // with the one before it.
        updater->setChannel(c.channel);
        server->route("/update.json", HttpsTestServer::ok(documentWith(c.entries)));
        const Result r = check();
        EXPECT_TRUE(r.prompts.isEmpty()) << c.name;
        EXPECT_EQ(r.finished.size(), 1) << c.name;
        EXPECT_EQ(updater->latestVersion().toStdString(), c.latest) << c.name;
        // The first character is zero only for an empty string. The versions named in the table
        // are newer than the installed one, so a match and an available update coincide here.
        EXPECT_EQ(updater->updateAvailable(), *c.latest != 0) << c.name;
    }
}

TEST_F(UpdateCheckTest, NoMatchAfterAMatchIsNoUpdate)
{
    QJsonObject full = entry("1.3.0");
    // The optional fields are filled so that the second check has something to clear. Without them
    // the empty checks at the end would pass even if nothing were reset.
    full.insert("download-url", server->url("/Setup.bin"));
    full.insert("open-url", "https://pictavo.example/news");
    full.insert("changelog", "Faster");
    full.insert("sha256", sha256Hex("x"));
    server->route("/update.json", HttpsTestServer::ok(documentWith({full})));
    EXPECT_EQ(check({QMessageBox::No}).prompts.size(), 1);
    EXPECT_TRUE(updater->updateAvailable());
    EXPECT_EQ(updater->changelog(), "Faster");

    // 7.0 is higher than 1.3.0, so only the module name can rule this entry out.
    server->route("/update.json", HttpsTestServer::ok(documentWith({entry("7.0", "Other")})));
    // No answer is passed because notifyOnFinish is not set here, and finding no match must then
    // open no box.
    const Result r = check();
    EXPECT_TRUE(r.prompts.isEmpty());
    EXPECT_FALSE(updater->updateAvailable());
    EXPECT_TRUE(updater->latestVersion().isEmpty());
    EXPECT_TRUE(updater->downloadUrl().isEmpty());
    EXPECT_TRUE(updater->openUrl().isEmpty());
    EXPECT_TRUE(updater->changelog().isEmpty());
    EXPECT_TRUE(updater->downloadSha256().isEmpty());
}

// Every way a check can fail ends as "no update", with the box that says so
// when notifyOnFinish is set, and checkingFinished with the address asked.
TEST_F(UpdateCheckTest, FailedChecksReportNoUpdate)
{
    // Spaces after the document keep it valid JSON with a newer entry, so its size is the only
    // ground for refusing it. The padding alone is 1048576 bytes, and the document comes on top.
    QByteArray oversized = documentWith({entry("1.3.0")});
    oversized.append(QByteArray(1024 * 1024, ' '));
    HttpResponse serverError;
    serverError.status = 500;
    serverError.reason = "Internal Server Error";
    // The body would be a valid offer of 1.3.0, so the status alone has to stop it.
    serverError.body = documentWith({entry("1.3.0")});
    HttpResponse oversizedWithoutLength = HttpsTestServer::ok(oversized);
    // With no length announced, the excess can only be noticed by counting the bytes as they
    // arrive. The row before covers the case where the header gives it away.
    oversizedWithoutLength.sendContentLength = false;
    struct Case
    {
        const char* name;
        HttpResponse response;
    };
    const Case cases[] = {
        {"invalid JSON", HttpsTestServer::ok("{\"linux\": [")},
        {"not an object", HttpsTestServer::ok("[1, 2]")},
        {"oversized document", HttpsTestServer::ok(oversized)},
        {"oversized document without length", oversizedWithoutLength},
        {"server error", serverError},
        {"redirect loop", HttpsTestServer::redirect(302, server->url("/update.json"))},
    };
    updater->setNotifyOnFinish(true);
    for (const Case& c : cases) {
        // A success first, so that a failure has something to undo.
        server->route("/update.json", HttpsTestServer::ok(documentWith({entry("1.3.0")})));
        check({QMessageBox::No});
        ASSERT_TRUE(updater->updateAvailable());

        server->route("/update.json", c.response);
        // Counted after the successful check, so the difference below belongs to the failing one
        // alone.
        const int before = server->requests().size();
        const Result r = check({QMessageBox::Close});
        ASSERT_EQ(r.prompts.size(), 1) << c.name;
        EXPECT_EQ(r.prompts[0].text, kLatest) << c.name;
        EXPECT_EQ(r.prompts[0].informativeText, kNoUpdates) << c.name;
        EXPECT_EQ(r.finished, QStringList{server->url("/update.json")}) << c.name;
        EXPECT_FALSE(updater->updateAvailable()) << c.name;
        // A body that was read leaves nothing of the earlier entry.
        const bool parsed = std::string(c.name) == "invalid JSON" || std::string(c.name) == "not an object";
        // Only the two rows whose body arrives whole and then fails to parse are held to an empty
        // version. For the others the test demands just that no update is available.
        if (parsed) {
            EXPECT_TRUE(updater->latestVersion().isEmpty()) << c.name;
        }
        // A loop ends after five hops: six requests (the network layer may
        // send one again on a connection the server has closed).
        EXPECT_LE(server->requests().size() - before, 12) << c.name;
    }
}

TEST_F(UpdateCheckTest, AStalledServerEndsTheCheck)
{
    HttpResponse stalled = HttpsTestServer::ok(documentWith({entry("1.3.0")}));
    // The reply starts and then stops, so the check cannot end by completion or by a closed
    // connection, only by the timeout.
    stalled.stallAfter = 10;
    server->route("/update.json", stalled);
    updater->setNotifyOnFinish(true);
    // Long enough for a slow handshake, short for a test; the request takes
    // the value when it is made.
    UpdateTransfer::setStallTimeoutMs(2000);
    const Result r = check({QMessageBox::Close});
    // The timeout is a static setting shared by later transfers. It is put back before the first
    // ASSERT, which would leave the function on failure and carry the short value into other
    // tests.
    UpdateTransfer::setStallTimeoutMs(UpdateTransfer::kDefaultStallTimeoutMs);
    ASSERT_EQ(r.prompts.size(), 1);
    EXPECT_EQ(r.prompts[0].text, kLatest);
    EXPECT_EQ(r.finished, QStringList{server->url("/update.json")});
    EXPECT_FALSE(updater->updateAvailable());
}

TEST_F(UpdateCheckTest, RedirectsAreFollowedOnlyToHttps)
{
    // A real listener is needed as the target of the http redirect: a connection attempt to a
    // closed port would leave no trace to count.
    Listener plain;
    server->route("/moved.json", HttpsTestServer::ok(documentWith({entry("1.3.0")})));
    updater->setNotifyOnFinish(true);

    // To https: followed, and the address becomes the one it was found at.
    server->route("/update.json", HttpsTestServer::redirect(301, server->url("/moved.json")));
    Result r = check({QMessageBox::No});
    ASSERT_EQ(r.prompts.size(), 1);
    EXPECT_EQ(r.prompts[0].text, kReleased);
    EXPECT_EQ(r.finished, QStringList{server->url("/moved.json")});
    // The redirect changed the Updater's own address, so the second half has to set it back before
    // checking again.
    EXPECT_EQ(updater->url(), server->url("/moved.json"));
    EXPECT_TRUE(updater->updateAvailable());

    // To http: refused before any connection.
    updater->setUrl(server->url("/update.json"));
    server->route("/update.json", HttpsTestServer::redirect(302, QStringLiteral("http://127.0.0.1:%1/update.json")
                                                                     .arg(plain.server.serverPort())));
    r = check({QMessageBox::Close});
    ASSERT_EQ(r.prompts.size(), 1);
    EXPECT_EQ(r.prompts[0].text, kLatest);
    // A refused redirect leaves the reported address at the one asked for, unlike the followed one
    // above.
    EXPECT_EQ(r.finished, QStringList{server->url("/update.json")});
    EXPECT_FALSE(updater->updateAvailable());
    EXPECT_EQ(plain.connections(), 0);
}

TEST_F(UpdateCheckTest, AnUntrustedServerOrAnHttpAddressIsNoUpdate)
{
    HttpsTestServer untrusted(certificateDir() + "/untrusted.crt", certificateDir() + "/untrusted.key");
    ASSERT_TRUE(untrusted.listen());
    untrusted.route("/update.json", HttpsTestServer::ok(documentWith({entry("1.3.0")})));
    updater->setNotifyOnFinish(true);
    updater->setUrl(untrusted.url("/update.json"));
    Result r = check({QMessageBox::Close});
    ASSERT_EQ(r.prompts.size(), 1);
    EXPECT_EQ(r.prompts[0].text, kLatest);
    EXPECT_EQ(r.finished, QStringList{untrusted.url("/update.json")});
    EXPECT_FALSE(updater->updateAvailable());
    // The certificate is rejected during the TLS handshake, before any HTTP request is sent, so
    // the server has nothing recorded.
    EXPECT_TRUE(untrusted.requests().isEmpty());

    Listener plain;
    const QString http = QStringLiteral("http://127.0.0.1:%1/update.json").arg(plain.server.serverPort());
    updater->setUrl(http);
    r = check({QMessageBox::Close});
    ASSERT_EQ(r.prompts.size(), 1);
    // An http address is refused like any other failed check: the signal still comes, with the
    // address as it was set, so a caller waiting for it is not left hanging.
    EXPECT_EQ(r.finished, QStringList{http});
    EXPECT_FALSE(updater->updateAvailable());
    EXPECT_EQ(plain.connections(), 0);
}

TEST_F(UpdateCheckTest, ACustomAppcastIsHandedOutRaw)
{
    // Deliberately not JSON: the normal path would report a failed check with a box. Here the body
    // must pass through unparsed.
    const QByteArray body = "<rss>not JSON at all</rss>";
    server->route("/update.json", HttpsTestServer::ok(body));
    updater->setUseCustomAppcast(true);
    // Switched on to show that a custom appcast suppresses the box even when the caller asked for
    // one.
    updater->setNotifyOnFinish(true);
    updater->setUserAgentString("PictavoTest/9.1");
    QSignalSpy appcast(updater.get(), &Updater::appcastDownloaded);
    const Result r = check();
    ASSERT_FALSE(server->requests().isEmpty());
    // The last request is examined because the network layer may send one twice. The server keeps
    // header names in lower case, so the lookup uses that form.
    EXPECT_EQ(server->requests().last().headers.value("user-agent"), "PictavoTest/9.1");
    EXPECT_TRUE(r.prompts.isEmpty());
    EXPECT_EQ(r.finished, QStringList{server->url("/update.json")});
    ASSERT_EQ(appcast.size(), 1);
    EXPECT_EQ(appcast[0][0].toString(), server->url("/update.json"));
    EXPECT_EQ(appcast[0][1].toByteArray(), body);
    EXPECT_FALSE(updater->updateAvailable());
}

TEST_F(UpdateCheckTest, QuietChecksShowNothing)
{
    updater->setNotifyOnUpdate(false);
    updater->setNotifyOnFinish(false);
    // 1.3.0 would bring up the offer and 1.0 the "latest version" box, so the pair covers both
    // flags.
    for (const char* version : {"1.3.0", "1.0"}) {
        server->route("/update.json", HttpsTestServer::ok(documentWith({entry(version)})));
        const Result r = check();
        EXPECT_TRUE(r.prompts.isEmpty());
        EXPECT_EQ(r.finished.size(), 1);
    }
}

// Yes opens the entry's https page; an http one is never opened, and
// without a checksum the installer's address goes to the browser instead of
// being downloaded here.
TEST_F(UpdateCheckTest, YesOpensAPageOrTheBrowserWithoutAChecksum)
{
    struct Case
    {
        const char* name;
        QString openUrl;
        QString sha256;
        QString opened;
    };
    const QString download = server->url("/Setup.bin");
    // In the first row a download address and a valid checksum are present as well, so the page
    // takes precedence over downloading. "12ab" has 4 hex digits where a SHA-256 has 64, and it
    // counts as no checksum.
    const Case cases[] = {
        {"https page", "https://pictavo.example/news", sha256Hex("x"), "https://pictavo.example/news"},
        {"no checksum", "", "", download},
        {"malformed checksum", "", "12ab", download},
        {"http page, no checksum", "http://pictavo.example/news", "", download},
    };
    for (const Case& c : cases) {
        QJsonObject e = entry("1.3.0");
        e.insert("download-url", download);
        e.insert("open-url", c.openUrl);
        e.insert("sha256", c.sha256);
        server->route("/update.json", HttpsTestServer::ok(documentWith({e})));
        // The list of opened addresses grows over the rows, so each row checks that it added
        // exactly one.
        const int before = desktop.opened().size();
        const Result r = check({QMessageBox::Yes});
        EXPECT_EQ(r.prompts.size(), 1) << c.name;
        ASSERT_EQ(desktop.opened().size(), before + 1) << c.name;
        EXPECT_EQ(desktop.opened().last(), QUrl(c.opened)) << c.name;
    }
    // The folder may be missing or empty; either shows that nothing was stored.
    EXPECT_FALSE(QDir(downloads).exists() && !QDir(downloads).isEmpty());
    // The server would have recorded a request for /Setup.bin had the Updater fetched it, so
    // seeing only the document's path proves that the address was just handed over.
    for (const HttpRequest& req : server->requests())
        EXPECT_EQ(req.path, "/update.json");
}

TEST_F(UpdateCheckTest, RefusingAMandatoryUpdateAsksTheWindowsToClose)
{
    QJsonObject e = entry("1.3.0");
    e.insert("mandatory-update", true);
    server->route("/update.json", HttpsTestServer::ok(documentWith({e})));
    const Result r = check({QMessageBox::No});
    ASSERT_EQ(r.prompts.size(), 1);
    EXPECT_EQ(r.prompts[0].informativeText,
              "Would you like to download the update now? This is a mandatory update, exiting now will close the "
              "application.");
    EXPECT_TRUE(updater->mandatoryUpdate());
    // The editor was asked, said no, and the application goes on.
    EXPECT_EQ(window.closeRequests(), 1);
    EXPECT_TRUE(window.isVisible());

    // A later entry without the key leaves the flag as it is.
    server->route("/update.json", HttpsTestServer::ok(documentWith({entry("1.3.0")})));
    check({QMessageBox::No});
    EXPECT_TRUE(updater->mandatoryUpdate());
    // The count rises from 1 to 2 although the second document has no such key: the kept flag
    // makes this refusal close the windows too.
    EXPECT_EQ(window.closeRequests(), 2);
}

TEST_F(UpdateCheckTest, AReplyArrivingWhileThePromptIsOpenIsDropped)
{
    server->route("/update.json", HttpsTestServer::ok(documentWith({entry("1.3.0")})));
    QSignalSpy finished(updater.get(), &Updater::checkingFinished);
    // Answers only once both replies are in.
    int promptsSeen = 0;
    // The prompt runs an event loop of its own while the check waits for its answer. A timer still
    // fires in that loop, which is how the click can come from inside the test.
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Without an active message box the cast gives null and the timer just tries again.
        // Waiting for two requests makes sure that the second check is under way before the box is
        // answered.
        if (!box || !box->isVisible() || server->requests().size() < 2)
            return;
        // Let the second reply arrive and be handled.
        QTest::qWait(300);
        // Counts the boxes answered, so a second prompt opened for the other reply would make it
        // 2.
        ++promptsSeen;
        QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
    });
    answer.start();
    // The replies are handled in the event loop, which does not run between these two calls, so
    // both checks are started before either can finish.
    updater->checkForUpdates();
    updater->checkForUpdates();
    ASSERT_TRUE(finished.wait(10000));
    // The first signal ends the wait above. This extra time gives a late second prompt or signal
    // the chance to appear, or the counts below would pass too early.
    QTest::qWait(200);
    EXPECT_EQ(promptsSeen, 1);
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(server->requests().size(), 2);
}

} // namespace
} // namespace pxtest
