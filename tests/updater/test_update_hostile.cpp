// Hostile update servers on 127.0.0.1: documents whose version is markup or
// huge end like a failed check (no prompt of theirs, nothing stored), the
// prompt never reads document text as markup, and a server that trickles a
// byte now and then ends the document or the download at its deadline.
#include "updater/UpdateTransfer.h"
#include "updater/update_check_fixture.h"

#include <QElapsedTimer>
#include <QLabel>

namespace pxtest {
namespace {

const QString kLatest = QStringLiteral("Congratulations! You are running the latest version of Pictavo");
const QString kNoUpdates = QStringLiteral("No updates are available for the moment");

QByteArray nestedTables(int levels)
{
    QByteArray html;
    for (int i = 0; i < levels; ++i)
        html += "<table><tr><td>";
    html += "9.9";
    for (int i = 0; i < levels; ++i)
        html += "</td></tr></table>";
    return html;
}

// A document whose one entry for Pictavo carries this "latest-version".
QByteArray documentWithVersion(const QJsonValue& version)
{
    QJsonObject e{{"module-name", "Pictavo"}, {"latest-version", version}, {"open-url", "https://example.org/"},
                  {"mandatory-update", true}};
    return documentWith({e});
}

// Restores a transfer setting when the test ends, however it ends.
struct Setting
{
    void (*set)(int);
    int restore;
    Setting(void (*setter)(int), int value, int defaultValue) : set(setter), restore(defaultValue) { set(value); }
    ~Setting() { set(restore); }
};

TEST(UpdateVersionText, OnlyDigitsJoinedByDotsAreAVersion)
{
    for (const char* ok : {"1", "1.3.0", "10.20.30.40", "0.0.1", "12345678901234567890123456789012"})
        EXPECT_TRUE(UpdateTransfer::isPlainVersion(QString::fromLatin1(ok))) << ok;
    for (const char* bad : {"", ".", "1.", ".1", "1..2", "1.2a", " 1.2", "1.2\n", "-1", "+1", "1,2", "١.٢",
                            "<b>1.3</b>", "123456789012345678901234567890123"})
        EXPECT_FALSE(UpdateTransfer::isPlainVersion(QString::fromUtf8(bad))) << bad;
}

TEST_F(UpdateCheckTest, AHostileVersionEndsLikeAFailedCheck)
{
    struct Case
    {
        const char* name;
        QJsonValue version;
    };
    const Case cases[] = {
        {"16 nested tables", QString::fromLatin1(nestedTables(16))},
        {"20 nested tables", QString::fromLatin1(nestedTables(20))},
        {"900 KB of digits", QString(900 * 1024, QLatin1Char('9'))},
        {"markup around a version", QStringLiteral("<b>1.3.0</b>")},
        {"a version and a tag", QStringLiteral("1.3.0<img src=x>")},
        {"a number instead of a string", 1.3},
        {"an object", QJsonObject{{"a", 1}}},
    };
    updater->setNotifyOnFinish(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A good check first: a refused document must not leave its data.
        server->route("/update.json", HttpsTestServer::ok(documentWith({entry("1.2")})));
        check({QMessageBox::Close});
        server->route("/update.json", HttpsTestServer::ok(documentWithVersion(c.version)));
        QElapsedTimer clock;
        clock.start();
        const Result r = check({QMessageBox::Close});
        EXPECT_LT(clock.elapsed(), 8000);
        ASSERT_EQ(r.prompts.size(), 1);
        EXPECT_EQ(r.unanswered, 0);
        EXPECT_EQ(r.prompts[0].text, kLatest);
        EXPECT_EQ(r.prompts[0].informativeText, kNoUpdates);
        EXPECT_EQ(r.prompts[0].format, Qt::PlainText);
        EXPECT_EQ(r.finished, QStringList{server->url("/update.json")});
        EXPECT_FALSE(updater->updateAvailable());
        EXPECT_TRUE(updater->latestVersion().isEmpty());
        EXPECT_TRUE(updater->openUrl().isEmpty());
        // The refused entry's "mandatory-update" is not taken either.
        EXPECT_FALSE(updater->mandatoryUpdate());
    }
    EXPECT_TRUE(desktop.opened().isEmpty());
    EXPECT_EQ(window.closeRequests(), 0);
}

TEST_F(UpdateCheckTest, ThePromptShowsItsTextsAsPlainText)
{
    // A module name with markup in it (the caller's, not the document's)
    // shows as written too.
    updater->setModuleName(QStringLiteral("<i>Pictavo</i>"));
    server->route("/update.json",
                  HttpsTestServer::ok(documentWith({entry("1.3.0", QStringLiteral("<i>Pictavo</i>"))})));
    const Result r = check({QMessageBox::No});
    ASSERT_EQ(r.prompts.size(), 1);
    EXPECT_EQ(r.prompts[0].text, "Version 1.3.0 of <i>Pictavo</i> has been released!");
    EXPECT_EQ(r.prompts[0].format, Qt::PlainText);
    EXPECT_TRUE(updater->updateAvailable());
}

TEST_F(UpdateCheckTest, ATricklingServerEndsTheCheckAtItsDeadline)
{
    // One byte every 1.5 s never trips the inactivity timer; the deadline
    // ends it. Short here, a minute in the product.
    EXPECT_EQ(UpdateTransfer::documentDeadlineMs(), UpdateTransfer::kDefaultDocumentDeadlineMs);
    HttpResponse trickle = HttpsTestServer::ok(documentWith({entry("1.3.0")}));
    trickle.trickleBytes = 1;
    trickle.trickleIntervalMs = 1500;
    server->route("/update.json", trickle);
    updater->setNotifyOnFinish(true);
    const Setting deadline(UpdateTransfer::setDocumentDeadlineMs, 3000, UpdateTransfer::kDefaultDocumentDeadlineMs);
    QElapsedTimer clock;
    clock.start();
    const Result r = check({QMessageBox::Close});
    const qint64 took = clock.elapsed();
    ASSERT_EQ(r.finished, QStringList{server->url("/update.json")});
    EXPECT_GE(took, 2900);
    EXPECT_LT(took, 9000);
    ASSERT_EQ(r.prompts.size(), 1);
    EXPECT_EQ(r.prompts[0].text, kLatest);
    EXPECT_FALSE(updater->updateAvailable());
}

TEST_F(UpdateCheckTest, ATricklingServerEndsTheDownloadAtItsDeadline)
{
    EXPECT_EQ(UpdateTransfer::downloadDeadlineMs(), UpdateTransfer::kDefaultDownloadDeadlineMs);
    const QByteArray body(4096, 'x');
    HttpResponse trickle = HttpsTestServer::ok(body);
    trickle.trickleBytes = 1;
    trickle.trickleIntervalMs = 1500;
    server->route("/Setup.bin", trickle);
    PromptAnswerer answerer({QMessageBox::Close});
    const Setting deadline(UpdateTransfer::setDownloadDeadlineMs, 3000, UpdateTransfer::kDefaultDownloadDeadlineMs);
    Downloader* dialog = updater->downloader();
    dialog->setExpectedSha256(sha256Hex(body));
    dialog->setFileName("Setup.bin");
    QElapsedTimer clock;
    clock.start();
    dialog->startDownload(QUrl(server->url("/Setup.bin")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answerer.seen().isEmpty(); }, 10000));
    EXPECT_GE(clock.elapsed(), 2900);
    EXPECT_EQ(answerer.seen()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(answerer.seen()[0].text, "The download failed: it took too long");
    EXPECT_TRUE(QDir(downloads).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(dialog->findChild<QLabel*>("downloadLabel")->text(), "Download failed");
}

} // namespace
} // namespace pxtest
