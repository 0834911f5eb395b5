// The installer download: sizes with and without a length, limits, the
// checksum, awkward names, files the download did not write, Stop, and the
// hand-over of exactly the verified file to the desktop.
#include "updater/UpdateTransfer.h"
#include "updater/update_check_fixture.h"
#include "testsupport/px_unwritable_folder.h"

#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QProgressBar>

namespace pxtest {
namespace {

// Makes the same pseudo-random bytes for a given size on each run by xorshift, so a lost, repeated
// or swapped piece of a download shows up in the comparison. The start value must not be zero,
// since shifting and xoring zero gives zero again. Size 0 gives an empty array.
QByteArray pattern(qsizetype size)
{
    QByteArray data(size, Qt::Uninitialized);
    quint32 x = 2463534242u;
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        data[i] = char(x & 0xff);
    }
    return data;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // The marker keeps an absent file apart from an empty one, which matters for the download of 0
    // bytes.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& data)
{
    // Opening with WriteOnly empties an existing file first. A failed assertion returns from this
    // helper only; the calling test goes on with the failure recorded.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Every file under a folder, by its path relative to the folder.
QStringList filesUnder(const QString& folder)
{
    QStringList out;
    // Hidden and System widen the listing to dot files and to links whose target does not exist,
    // so leftovers of those kinds are seen too. A folder that does not exist gives an empty list.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    // The iterator promises no order, and the tests compare whole lists.
    out.sort();
    return out;
}

// Adds to the update check's fixture the way to the download window and a helper that goes from
// the check to the end of the download. Tests that need their own timing or extra document fields
// skip offer() and drive the dialog or the updater themselves.
class DownloadTest : public UpdateCheckTest
{
protected:
    Downloader* dialog() { return updater->downloader(); }
    // Widgets are found by object name, so renaming one in the dialog breaks these tests:
    // findChild then returns null.
    QLabel* label(const char* name) { return dialog()->findChild<QLabel*>(QString::fromLatin1(name)); }
    QPushButton* button(const char* name) { return dialog()->findChild<QPushButton*>(QString::fromLatin1(name)); }

    // The document offers 1.3.0 at the path with the checksum given; the
    // check is answered Yes, then each box of the download in turn.
    Result offer(const QByteArray& path, const QString& sha256, QList<QMessageBox::StandardButton> answers)
    {
        QJsonObject e = entry("1.3.0");
        e.insert("download-url", server->url(QString::fromLatin1(path)));
        e.insert("sha256", sha256);
        server->route("/update.json", HttpsTestServer::ok(documentWith({e})));
        // The first box is the question whether to update. After this line the number of answers
        // equals the number of boxes expected, which the wait below uses.
        answers.prepend(QMessageBox::Yes);
        // The answerer has to exist before the check starts, and it lasts only until offer()
        // returns; a test that clicks a button afterwards needs one of its own.
        PromptAnswerer answerer(answers);
        QSignalSpy finished(updater.get(), &Updater::checkingFinished);
        updater->checkForUpdates();
        finished.wait(10000);
        // The download runs on after the check; it ends with a box.
        // The assertions of the caller say what was missing.
        (void)QTest::qWaitFor([&] { return answerer.seen().size() >= answers.size(); }, 10000);
        // Runs events a little longer before the boxes are copied, so that one box too many can
        // still turn up in the result.
        QTest::qWait(20);
        Result r;
        r.prompts = answerer.seen();
        r.unanswered = answerer.unanswered();
        return r;
    }
};

const QString kInstall = QStringLiteral("<h3>In order to install the update, you may need to quit the application.</h3>");

TEST_F(DownloadTest, SizesWithAndWithoutLengthArriveWhole)
{
    // Covers an empty body, a small one and one of 3 MB, each with a Content-Length and with the
    // closing connection as the only sign of the end.
    for (const qsizetype size : {qsizetype(0), qsizetype(1024), qsizetype(3 * 1024 * 1024)}) {
        for (const bool withLength : {true, false}) {
            SCOPED_TRACE(testing::Message() << size << (withLength ? " with length" : " without length"));
            const QByteArray body = pattern(size);
            // Each round has its own name, such as /Setup-1024-n.bin, so no earlier file is in the
            // way and the stored name needs no number.
            const QByteArray path = "/Setup-" + QByteArray::number(size) + (withLength ? "-l" : "-n") + ".bin";
            HttpResponse response = HttpsTestServer::ok(body);
            response.sendContentLength = withLength;
            server->route(path, response);
            QSignalSpy done(updater.get(), &Updater::downloadFinished);
            const Result r = offer(path, sha256Hex(body), {QMessageBox::Cancel});
            // Two boxes: the offer of the update, answered Yes by offer(), and the question
            // whether to install, answered Cancel.
            ASSERT_EQ(r.prompts.size(), 2);
            EXPECT_EQ(r.prompts[1].text, kInstall);
            EXPECT_EQ(r.prompts[1].informativeText, "Click \"OK\" to begin installing the update");
            const QString file = downloads + "/" + QString::fromLatin1(path.mid(1));
            ASSERT_EQ(done.size(), 1);
            EXPECT_EQ(done[0][0].toString(), server->url("/update.json"));
            EXPECT_EQ(done[0][1].toString(), file);
            // Compared inside EXPECT_TRUE, so a mismatch does not print megabytes of binary data.
            EXPECT_TRUE(readFile(file) == body);
            // The unfinished download's name ends in .part; nothing of that name may remain once
            // the file is complete.
            EXPECT_FALSE(QFile::exists(file + ".part"));
            // Cancel keeps the window, with Open to click later.
            EXPECT_TRUE(dialog()->isVisible());
            EXPECT_TRUE(button("openButton")->isVisible());
            EXPECT_EQ(label("timeLabel")->text(), "Click the \"Open\" button to apply the update");
            EXPECT_EQ(label("downloadLabel")->text(), "Download complete!");
            EXPECT_EQ(button("stopButton")->text(), "Close");
            dialog()->hide();
        }
    }
    // Each round answered Cancel, so no file may have reached the desktop.
    EXPECT_TRUE(desktop.opened().isEmpty());
}

TEST_F(DownloadTest, OpenHandsOverExactlyTheVerifiedFile)
{
    const QByteArray body = pattern(5000);
    server->route("/Setup.bin", HttpsTestServer::ok(body));
    // The user's own file of that name, which must stay as it is.
    QDir().mkpath(downloads);
    // Setup.bin is taken, so the download has to move on to the next free name, Setup-1.bin.
    writeFile(downloads + "/Setup.bin", "the user's own file");
    Result r = offer("/Setup.bin", sha256Hex(body), {QMessageBox::Cancel});
    ASSERT_EQ(r.prompts.size(), 2);
    const QString file = downloads + "/Setup-1.bin";
    EXPECT_EQ(dialog()->downloadedFile(), file);
    EXPECT_TRUE(readFile(file) == body);
    EXPECT_EQ(readFile(downloads + "/Setup.bin"), "the user's own file");
    // Both requests name the application as their agent.
    const QByteArray agent = (QCoreApplication::applicationName() + "/" + QCoreApplication::applicationVersion()).toUtf8();
    // One request for the document and one for the installer; a repeated fetch would also fail
    // here.
    ASSERT_EQ(server->requests().size(), 2);
    for (const HttpRequest& req : server->requests())
        EXPECT_EQ(req.headers.value("user-agent"), agent) << req.path.toStdString();

    // Open, then OK: the desktop gets the file, and the application is
    // asked to close (the window refuses).
    PromptAnswerer answerer({QMessageBox::Ok});
    QTest::mouseClick(button("openButton"), Qt::LeftButton);
    ASSERT_EQ(answerer.seen().size(), 1);
    EXPECT_EQ(desktop.opened(), QList<QUrl>{QUrl::fromLocalFile(file)});
    EXPECT_EQ(window.closeRequests(), 1);
    // Opening neither removes nor renames anything: the user's file and the download are both
    // still there.
    EXPECT_EQ(filesUnder(downloads), (QStringList{"Setup-1.bin", "Setup.bin"}));
}

TEST_F(DownloadTest, AFileChangedAfterItsCheckIsNotOpened)
{
    const QByteArray body = pattern(2000);
    server->route("/Setup.bin", HttpsTestServer::ok(body));
    offer("/Setup.bin", sha256Hex(body), {QMessageBox::Cancel});
    const QString file = downloads + "/Setup.bin";
    ASSERT_TRUE(readFile(file) == body);
    // The file passed its checksum when it arrived. Changing it before the click shows that the
    // content is checked again at the moment of opening, not just after the download.
    writeFile(file, "replaced by someone else");
    // Ok agrees to the installation, and Close dismisses the error that follows from the second
    // check.
    PromptAnswerer answerer({QMessageBox::Ok, QMessageBox::Close});
    QTest::mouseClick(button("openButton"), Qt::LeftButton);
    ASSERT_EQ(answerer.seen().size(), 2);
    EXPECT_EQ(answerer.seen()[1].text, "The downloaded update has changed since it was checked and is not opened.");
    EXPECT_TRUE(desktop.opened().isEmpty());
    // The application is not asked to close either, since there is no installer to make way for.
    EXPECT_EQ(window.closeRequests(), 0);
}

TEST_F(DownloadTest, AWrongChecksumDeletesTheFileAndOffersNoOpen)
{
    const QByteArray body = pattern(4096);
    server->route("/Setup.bin", HttpsTestServer::ok(body));
    QSignalSpy done(updater.get(), &Updater::downloadFinished);
    // The checksum given is a well-formed one of other data, so it is the comparison that fails
    // and not the format.
    const Result r = offer("/Setup.bin", sha256Hex("something else"), {QMessageBox::Close});
    ASSERT_EQ(r.prompts.size(), 2);
    EXPECT_EQ(r.prompts[1].icon, QMessageBox::Critical);
    EXPECT_EQ(r.prompts[1].text, "The downloaded file does not match its checksum and was deleted.");
    // downloadFinished stands for a verified file, so it must not be emitted here, and the dialog
    // must not name a file or offer Open.
    EXPECT_TRUE(done.isEmpty());
    EXPECT_TRUE(filesUnder(downloads).isEmpty());
    EXPECT_FALSE(button("openButton")->isVisible());
    EXPECT_TRUE(dialog()->downloadedFile().isEmpty());
    // Close hides the window; nothing was opened.
    QTest::mouseClick(button("stopButton"), Qt::LeftButton);
    EXPECT_FALSE(dialog()->isVisible());
    EXPECT_TRUE(desktop.opened().isEmpty());
}

TEST_F(DownloadTest, AStalledDownloadEndsAndLeavesNothing)
{
    const QByteArray body = pattern(100000);
    HttpResponse stalled = HttpsTestServer::ok(body);
    // The head announces 100000 bytes but 30000 arrive, after which the connection stays open.
    // Only the client's own stall timer can end this download.
    stalled.stallAfter = 30000;
    server->route("/Setup.bin", stalled);
    PromptAnswerer answerer({QMessageBox::Close});
    // Long enough for a slow handshake, short for a test.
    UpdateTransfer::setStallTimeoutMs(2000);
    // Checksum and file name are set before startDownload, since no document passes through the
    // updater here to supply them.
    dialog()->setExpectedSha256(sha256Hex(body));
    dialog()->setFileName("Setup.bin");
    dialog()->startDownload(QUrl(server->url("/Setup.bin")));
    UpdateTransfer::setStallTimeoutMs(UpdateTransfer::kDefaultStallTimeoutMs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answerer.seen().isEmpty(); }, 10000));
    EXPECT_EQ(answerer.seen()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(answerer.seen()[0].text, "The download failed: the server stopped sending data");
    EXPECT_TRUE(filesUnder(downloads).isEmpty());
    EXPECT_EQ(label("downloadLabel")->text(), "Download failed");
}

TEST_F(DownloadTest, DownloadsOverTheLimitAreRefused)
{
    // The limit of 2 MB holds for both rounds, and the body of 3 MB exceeds it.
    dialog()->setMaximumSize(2 * 1024 * 1024);
    const QByteArray body = pattern(3 * 1024 * 1024);
    // With a length the excess is known from the head; without one it shows only as the bytes are
    // counted. Both ways must end in the same message and leave no file.
    for (const bool withLength : {true, false}) {
        SCOPED_TRACE(withLength ? "with length" : "without length");
        HttpResponse response = HttpsTestServer::ok(body);
        response.sendContentLength = withLength;
        server->route("/Big.bin", response);
        const Result r = offer("/Big.bin", sha256Hex(body), {QMessageBox::Close});
        ASSERT_EQ(r.prompts.size(), 2);
        EXPECT_EQ(r.prompts[1].text, "The download is larger than the 2 MB allowed.");
        EXPECT_TRUE(filesUnder(downloads).isEmpty());
        dialog()->hide();
    }
}

TEST_F(DownloadTest, A200WithLocationIsTheDownloadItself)
{
    const QByteArray body = pattern(3000);
    HttpResponse response = HttpsTestServer::ok(body);
    // Location means a redirect only with a 3xx status. It points back at the same address here,
    // so a client that followed it would ask for /Setup.bin more than once.
    response.headers.append({"Location", server->url("/Setup.bin").toUtf8()});
    server->route("/Setup.bin", response);
    const Result r = offer("/Setup.bin", sha256Hex(body), {QMessageBox::Cancel});
    ASSERT_EQ(r.prompts.size(), 2);
    EXPECT_TRUE(readFile(downloads + "/Setup.bin") == body);
    int downloadsAsked = 0;
    // The comparison adds 1 for each matching request and 0 for others, such as the one for the
    // document.
    for (const HttpRequest& req : server->requests())
        downloadsAsked += req.path == "/Setup.bin";
    EXPECT_EQ(downloadsAsked, 1);
}

TEST_F(DownloadTest, ARedirectToHttpsIsFollowedAndOneToHttpIsNot)
{
    const QByteArray body = pattern(1500);
    server->route("/real.bin", HttpsTestServer::ok(body));
    server->route("/Setup.bin", HttpsTestServer::redirect(307, server->url("/real.bin")));
    Result r = offer("/Setup.bin", sha256Hex(body), {QMessageBox::Cancel});
    ASSERT_EQ(r.prompts.size(), 2);
    EXPECT_EQ(r.prompts[1].text, kInstall);
    // Stored under the name the document gave.
    EXPECT_TRUE(readFile(downloads + "/Setup.bin") == body);
    dialog()->hide();

    // A bare TCP server stands at the http address. It never answers; it is there to notice
    // whether anyone connects.
    QTcpServer plain;
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost, 0));
    server->route("/Other.bin",
                  HttpsTestServer::redirect(302, QStringLiteral("http://127.0.0.1:%1/x").arg(plain.serverPort())));
    // The checksum fits the real body, so the refusal comes from the redirect to http and not from
    // verification.
    r = offer("/Other.bin", sha256Hex(body), {QMessageBox::Close});
    ASSERT_EQ(r.prompts.size(), 2);
    EXPECT_EQ(r.prompts[1].icon, QMessageBox::Critical);
    EXPECT_TRUE(r.prompts[1].text.startsWith("The download failed: ")) << r.prompts[1].text.toStdString();
    // A wait of 0 ms just looks whether a connection is queued; false means that the http address
    // was never contacted.
    EXPECT_FALSE(plain.waitForNewConnection(0));
    EXPECT_EQ(filesUnder(downloads), QStringList{"Setup.bin"});
}

// Whatever the address's last part says, the file lands in the download
// folder under a plain name.
TEST_F(DownloadTest, NamesStayInTheDownloadFolder)
{
    const QByteArray body = pattern(100);
    struct Case
    {
        QByteArray path;
        QString stored;
    };
    // 304 characters, more than the 255 that common file systems allow in one name.
    const QByteArray longName = QByteArray(300, 'a') + ".bin";
    // The name is what follows the last slash after percent decoding: "%2F..%2F..%2Fescape.bin"
    // becomes "/../../escape.bin" and is stored as escape.bin. The query plays no part in it.
    // Where nothing usable remains, as with an empty name, "..", a control character or too great
    // a length, PendingUpdate.bin is used.
    const Case cases[] = {
        {"/", "PendingUpdate.bin"},
        {"/..", "PendingUpdate.bin"},
        {"/dir/%2F..%2F..%2Fescape.bin", "escape.bin"},
        {"/dir/..%2F..%2Fup.bin", "up.bin"},
        {"/setup.bin?name=../../evil.bin", "setup.bin"},
        {"/set%0Aup.bin", "PendingUpdate.bin"},
        {"/set%01up.bin", "PendingUpdate.bin"},
        {"/" + longName, "PendingUpdate.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Starts each case with the folder gone; otherwise the repeated PendingUpdate.bin would be
        // stored under a numbered name.
        QDir(downloads).removeRecursively();
        HttpResponse response = HttpsTestServer::ok(body);
        // The catch-all route answers whatever form of the path the client sends, such as a tidied
        // "/..". The document keeps its own route, which is matched first.
        server->route("*", response);
        const Result r = offer(c.path, sha256Hex(body), {QMessageBox::Cancel});
        ASSERT_EQ(r.prompts.size(), 2);
        EXPECT_EQ(r.prompts[1].text, kInstall);
        // Lists the whole scratch folder, not just downloads, so a file that landed one level up
        // would be seen.
        EXPECT_EQ(filesUnder(scratch.path()), QStringList{"downloads/" + c.stored});
        dialog()->hide();
    }
}

TEST_F(DownloadTest, APlantedPendingUpdateIsNeitherTouchedNorOpened)
{
    QDir().mkpath(downloads);
    // The finished name is taken for PendingUpdate.bin, and the .part name for
    // PendingUpdate-1.bin. A number is usable only if both names are free, so the download has to
    // end up as PendingUpdate-2.bin.
    writeFile(downloads + "/PendingUpdate.bin", "planted");
    writeFile(downloads + "/PendingUpdate-1.bin.part", "planted too");
    {
        // Before any download there is nothing to open.
        PromptAnswerer first({QMessageBox::Close});
        // A file that merely has the expected name is not enough: without a completed download
        // there is an error box and the call returns false.
        EXPECT_FALSE(dialog()->openDownload());
        ASSERT_EQ(first.seen().size(), 1);
        EXPECT_EQ(first.seen()[0].text, "Cannot find downloaded update!");
    }

    const QByteArray body = pattern(700);
    server->route("/", HttpsTestServer::ok(body));
    const Result r = offer("/", sha256Hex(body), {QMessageBox::Ok});
    ASSERT_EQ(r.prompts.size(), 2);
    EXPECT_EQ(readFile(downloads + "/PendingUpdate.bin"), "planted");
    EXPECT_EQ(readFile(downloads + "/PendingUpdate-1.bin.part"), "planted too");
    EXPECT_TRUE(readFile(downloads + "/PendingUpdate-2.bin") == body);
    // Ok hands over the file that was just downloaded, not the one already lying there under the
    // plain name.
    EXPECT_EQ(desktop.opened(), QList<QUrl>{QUrl::fromLocalFile(downloads + "/PendingUpdate-2.bin")});
}

TEST_F(DownloadTest, LinksAtTheNamesAreNeitherFollowedNorReplaced)
{
    QDir().mkpath(downloads);
    const QString outside = scratch.path() + "/outside";
    // Both links point to files that do not exist. A plain existence test follows the link and
    // reports the name as free, and writing there would create the file outside the folder.
    ASSERT_TRUE(QFile::link(outside + ".bin", downloads + "/Setup.bin"));
    ASSERT_TRUE(QFile::link(outside + ".part", downloads + "/Setup-1.bin.part"));
    const QByteArray body = pattern(800);
    server->route("/Setup.bin", HttpsTestServer::ok(body));
    const Result r = offer("/Setup.bin", sha256Hex(body), {QMessageBox::Cancel});
    ASSERT_EQ(r.prompts.size(), 2);
    EXPECT_EQ(r.prompts[1].text, kInstall);
    // Setup.bin is taken by the first link and the .part name of Setup-1.bin by the second, which
    // leaves Setup-2.bin.
    EXPECT_TRUE(readFile(downloads + "/Setup-2.bin") == body);
    // Had either link been written through, its target would exist now; the two checks after these
    // show that the links themselves are unchanged.
    EXPECT_FALSE(QFileInfo::exists(outside + ".bin"));
    EXPECT_FALSE(QFileInfo::exists(outside + ".part"));
    EXPECT_EQ(QFileInfo(downloads + "/Setup.bin").symLinkTarget(), outside + ".bin");
    EXPECT_EQ(QFileInfo(downloads + "/Setup-1.bin.part").symLinkTarget(), outside + ".part");
}

TEST_F(DownloadTest, AnUnwritableFolderIsToldAndNothingIsFetched)
{
    // The obstacle is in place before the offer and stays until the test ends, so the folder
    // cannot be created during the download.
    UnwritableFolder blocked(downloads);
    ASSERT_TRUE(blocked.isValid());
    const QByteArray body = pattern(800);
    server->route("/Setup.bin", HttpsTestServer::ok(body));
    const Result r = offer("/Setup.bin", sha256Hex(body), {QMessageBox::Close});
    ASSERT_EQ(r.prompts.size(), 2);
    EXPECT_EQ(r.prompts[1].icon, QMessageBox::Critical);
    EXPECT_EQ(r.prompts[1].text, "Cannot write the download to " + downloads + ": the folder cannot be created");
    // The folder is tried before the network: the document is the one thing requested, and the
    // installer never is.
    for (const HttpRequest& req : server->requests())
        EXPECT_EQ(req.path, "/update.json");
}

TEST_F(DownloadTest, StopAsksAndYesEndsTheDownload)
{
    const QByteArray body = pattern(64 * 1024);
    HttpResponse slow = HttpsTestServer::ok(body);
    // 65536 bytes in pieces of 4096 every 40 ms take about 640 ms, which leaves time to press Stop
    // while data is still arriving.
    slow.trickleBytes = 4096;
    slow.trickleIntervalMs = 40;
    server->route("/Setup.bin", slow);
    QSignalSpy done(updater.get(), &Updater::downloadFinished);
    dialog()->setExpectedSha256(sha256Hex(body));
    dialog()->setFileName("Setup.bin");
    dialog()->startDownload(QUrl(server->url("/Setup.bin")));
    ASSERT_TRUE(dialog()->isVisible());
    EXPECT_EQ(label("timeLabel")->text(), "Time remaining: unknown");

    {
        // No: the download goes on.
        PromptAnswerer answerer({QMessageBox::No});
        QTest::mouseClick(button("stopButton"), Qt::LeftButton);
        ASSERT_EQ(answerer.seen().size(), 1);
        EXPECT_EQ(answerer.seen()[0].text, "Are you sure you want to cancel the download?");
        EXPECT_EQ(answerer.seen()[0].title, "Updater");
        EXPECT_TRUE(dialog()->isVisible());
    }
    // Progress past 10 after the answer No shows that the transfer really went on and did not just
    // leave the window open.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog()->findChild<QProgressBar*>()->value() > 10; }, 5000));
    {
        PromptAnswerer answerer({QMessageBox::Yes});
        QTest::mouseClick(button("stopButton"), Qt::LeftButton);
        ASSERT_EQ(answerer.seen().size(), 1);
    }
    EXPECT_FALSE(dialog()->isVisible());
    // This answerer has no answers to give and only records. Waiting 300 ms gives a late error or
    // install box the chance to appear, which it must not after a cancelled download.
    PromptAnswerer later;
    QTest::qWait(300);
    EXPECT_TRUE(later.seen().isEmpty());
    EXPECT_TRUE(done.isEmpty());
    // The unfinished .part file has to be gone as well, as filesUnder lists files of any name.
    EXPECT_TRUE(filesUnder(downloads).isEmpty());
}

TEST_F(DownloadTest, StopBeforeAnyDownloadHidesTheWindow)
{
    // With no download running there is nothing to confirm, so Stop hides the window without a
    // question and without asking the application to close.
    PromptAnswerer answerer;
    dialog()->show();
    QTest::mouseClick(button("stopButton"), Qt::LeftButton);
    EXPECT_FALSE(dialog()->isVisible());
    EXPECT_TRUE(answerer.seen().isEmpty());
    EXPECT_EQ(window.closeRequests(), 0);
}

TEST_F(DownloadTest, RefusalsThatAreNotAllowedAskTheApplicationToClose)
{
    const QByteArray body = pattern(900);
    server->route("/Setup.bin", HttpsTestServer::ok(body));
    QJsonObject e = entry("1.3.0");
    e.insert("download-url", server->url("/Setup.bin"));
    e.insert("sha256", sha256Hex(body));
    // The document is built here and not by offer(), which has no way to set this field.
    e.insert("mandatory-update", true);
    server->route("/update.json", HttpsTestServer::ok(documentWith({e})));
    // Yes accepts the update, and Cancel then refuses to install it after the download.
    PromptAnswerer answerer({QMessageBox::Yes, QMessageBox::Cancel});
    updater->checkForUpdates();
    EXPECT_TRUE(QTest::qWaitFor([&] { return answerer.seen().size() >= 2; }, 10000));
    ASSERT_EQ(answerer.seen().size(), 2);
    EXPECT_EQ(answerer.seen()[1].text,
              "<h3>In order to install the update, you may need to quit the application. This is a mandatory "
              "update, exiting now will close the application</h3>");
    // Cancelling a mandatory update asks the application to close exactly once. The window
    // refuses, so it is still visible, and the installer is not opened.
    EXPECT_EQ(window.closeRequests(), 1);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(desktop.opened().isEmpty());
}

TEST_F(DownloadTest, CustomInstallProceduresOnlyReportTheFile)
{
    const QByteArray body = pattern(1234);
    server->route("/Setup.bin", HttpsTestServer::ok(body));
    updater->setUseCustomInstallProcedures(true);
    EXPECT_TRUE(updater->useCustomInstallProcedures());
    QSignalSpy done(updater.get(), &Updater::downloadFinished);
    // No install question is expected, so offer() waits for the first box alone and may return
    // while the download is still running; the wait for the signal covers the rest.
    const Result r = offer("/Setup.bin", sha256Hex(body), {});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !done.isEmpty(); }, 10000));
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(done[0][1].toString(), downloads + "/Setup.bin");
    EXPECT_EQ(r.prompts.size(), 1);
    // Leaves time for a window or an install box that should not come with custom procedures.
    QTest::qWait(50);
    EXPECT_FALSE(dialog()->isVisible());
    EXPECT_TRUE(desktop.opened().isEmpty());
}

TEST_F(DownloadTest, NothingIsFetchedWithoutHttpsOrAChecksum)
{
    QTcpServer plain;
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost, 0));
    struct Case
    {
        QString url;
        QString sha256;
        QString message;
    };
    const QString http = QStringLiteral("http://127.0.0.1:%1/Setup.bin").arg(plain.serverPort());
    // Each case has one fault: the first a proper checksum but an http address, the second an
    // https address but an empty checksum. The message therefore shows which rule refused it.
    const Case cases[] = {
        {http, sha256Hex("x"), "Only secure (https) addresses are downloaded: " + http},
        {server->url("/Setup.bin"), QString(), "The update cannot be verified: it comes without a checksum."},
    };
    for (const Case& c : cases) {
        // Set anew in each round, so the checksum of the first case does not carry over to the
        // second.
        dialog()->setExpectedSha256(c.sha256);
        PromptAnswerer answerer({QMessageBox::Close});
        dialog()->startDownload(QUrl(c.url));
        ASSERT_EQ(answerer.seen().size(), 1);
        EXPECT_EQ(answerer.seen()[0].text, c.message);
    }
    // A request started in spite of the refusal would get 100 ms to reach one of the two servers
    // before they are checked.
    QTest::qWait(100);
    EXPECT_FALSE(plain.waitForNewConnection(0));
    EXPECT_EQ(server->connectionCount(), 0);
    EXPECT_TRUE(filesUnder(scratch.path()).isEmpty());
}

} // namespace
} // namespace pxtest
