// The download dialog in the middle of a download, for
// scripts/screenshot-updater.sh: a local HTTPS server sends an 8 MiB
// installer slowly, and once about a third has arrived the whole screen is
// saved to the file given. Prints the progress it saw ("progress: 34").
//   px_updater_screenshot <output.png>
#include "updater/Downloader.h"
#include "updater/https_test_server.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: px_updater_screenshot <output.png>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    pxtest::trustTestCertificate();
    pxtest::HttpsTestServer server(pxtest::certificateDir() + "/trusted.crt", pxtest::certificateDir() + "/trusted.key");
    if (!server.listen())
        return 1;
    QByteArray installer(8 * 1024 * 1024, 'p');
    pxtest::HttpResponse response = pxtest::HttpsTestServer::ok(installer);
    response.trickleBytes = 96 * 1024;
    response.trickleIntervalMs = 50;
    server.route("/PictavoSetup-1.3.0.bin", response);

    QTemporaryDir folder;
    Downloader dialog;
    dialog.setDownloadDir(folder.path());
    dialog.setUseCustomInstallProcedures(true);
    dialog.setExpectedSha256(QString::fromLatin1(QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex()));
    dialog.setFileName("PictavoSetup-1.3.0.bin");
    dialog.startDownload(QUrl(server.url("/PictavoSetup-1.3.0.bin")));
    if (QScreen* screen = QGuiApplication::primaryScreen())
        dialog.move(screen->availableGeometry().center() - dialog.rect().center());

    int status = 1;
    auto* progress = dialog.findChild<QProgressBar*>();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (progress->value() < 33)
            return;
        poll.stop();
        // Let the labels paint before the picture.
        QTimer::singleShot(300, [&] {
            std::printf("progress: %d\n", progress->value());
            std::fflush(stdout);
            const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
            status = shot.save(out) ? 0 : 1;
            app.quit();
        });
    });
    poll.start(20);
    QTimer::singleShot(30000, &app, [&] { app.quit(); });
    app.exec();
    return status;
}
