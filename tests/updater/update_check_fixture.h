#pragma once

// A running HTTPS server on 127.0.0.1, an Updater for "Pictavo" 1.2.0 on the
// "linux" key with its download folder in a scratch folder, and the desktop
// replaced by a recorder.

#include "updater/Downloader.h"
#include "updater/Updater.h"
#include "updater/https_test_server.h"
#include "updater/update_test_util.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace pxtest {

inline QString sha256Hex(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// A document with the given entries under "linux".
inline QByteArray documentWith(const QJsonArray& entries)
{
    QJsonObject root;
    root.insert(QStringLiteral("linux"), entries);
    root.insert(QStringLiteral("osx"), QJsonArray{QJsonObject{{"module-name", "Pictavo"}, {"latest-version", "9.9"}}});
    return QJsonDocument(root).toJson();
}

inline QJsonObject entry(const QString& version, const QString& module = QStringLiteral("Pictavo"))
{
    return QJsonObject{{"module-name", module}, {"latest-version", version}};
}

class UpdateCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        trustTestCertificate();
        server = std::make_unique<HttpsTestServer>(certificateDir() + "/trusted.crt", certificateDir() + "/trusted.key");
        ASSERT_TRUE(server->listen());
        ASSERT_TRUE(scratch.isValid());
        downloads = scratch.path() + "/downloads";
        updater = std::make_unique<Updater>();
        updater->setModuleName(QStringLiteral("Pictavo"));
        updater->setModuleVersion(QStringLiteral("1.2.0"));
        updater->setPlatformKey(QStringLiteral("linux"));
        updater->setDownloadDir(downloads);
        updater->setUrl(server->url("/update.json"));
        // The main window, which keeps the application running.
        window.resize(200, 100);
        window.show();
    }

    void TearDown() override
    {
        window.setRefuse(false);
        window.close();
    }

    struct Result
    {
        QList<SeenPrompt> prompts;
        QStringList finished; // checkingFinished addresses
        int unanswered = 0;
    };

    // One check, its boxes answered in order; returns once checkingFinished
    // has come (or after 10 s).
    Result check(QList<QMessageBox::StandardButton> answers = {})
    {
        PromptAnswerer answerer(std::move(answers));
        QSignalSpy finished(updater.get(), &Updater::checkingFinished);
        updater->checkForUpdates();
        if (finished.isEmpty())
            finished.wait(10000);
        Result r;
        r.prompts = answerer.seen();
        r.unanswered = answerer.unanswered();
        for (const QList<QVariant>& args : finished)
            r.finished << args.value(0).toString();
        return r;
    }

    std::unique_ptr<HttpsTestServer> server;
    QTemporaryDir scratch;
    QString downloads;
    std::unique_ptr<Updater> updater;
    DesktopRecorder desktop;
    RefusingWindow window;
};

} // namespace pxtest
