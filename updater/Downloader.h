#pragma once

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QProgressBar;
class QPushButton;

// The window that downloads the installer of an update into the download
// folder, with progress, sizes and the time left, and offers to open it.
//
// A download needs an https address and the installer's SHA-256. The file is
// written once as "<name>.part", checked against the checksum, renamed to its
// name and only then handed to the desktop's handler for that kind of file
// (QDesktopServices); the dialog never starts a program itself. It never
// deletes or overwrites a file it did not write: when the name is taken it
// takes a free one ("Setup-1.exe").
class Downloader : public QWidget
{
    Q_OBJECT
public:
    explicit Downloader(QWidget* parent = nullptr);
    ~Downloader() override;

    bool useCustomInstallProcedures() const { return m_useCustomInstallProcedures; }
    bool mandatoryUpdate() const { return m_mandatoryUpdate; }
    QString urlId() const { return m_urlId; }
    QString fileName() const { return m_fileName; }
    QString userAgentString() const { return m_userAgentString; }
    // The absolute path of the download folder.
    QString downloadDir() const;
    void setDownloadDir(const QString& downloadDir);

    // The SHA-256 of the installer (64 hexadecimal digits); without one
    // nothing is downloaded.
    void setExpectedSha256(const QString& hex);
    QByteArray expectedSha256() const { return m_expectedSha256; }
    // The largest download accepted, in bytes (1 GiB unless set).
    void setMaximumSize(qint64 bytes) { m_maximumSize = bytes; }
    qint64 maximumSize() const { return m_maximumSize; }
    // The full path of the file this dialog downloaded and verified, empty
    // until a download succeeds.
    QString downloadedFile() const { return m_verifiedPath; }

    // The clock of the time estimate, seconds since the epoch.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

    // The name a download is stored under: the address's last path part
    // when it is a plain name (letters, digits, '.', '-', '_', at most 100,
    // not starting with '.'), else "PendingUpdate.bin".
    static QString safeFileName(const QString& name);
    // Two decimals, halves away from zero, in single precision.
    static double round(double value);

Q_SIGNALS:
    void downloadFinished(const QString& url, const QString& filepath);

public Q_SLOTS:
    void setUrlId(const QString& url);
    void startDownload(const QUrl& url);
    void setFileName(const QString& file);
    void setUserAgentString(const QString& agent);
    void setUseCustomInstallProcedures(bool custom);
    void setMandatoryUpdate(bool mandatory_update);

    void finished();
    bool openDownload();
    void installUpdate();
    void cancelDownload();
    void writeFile(qint64 received, qint64 total);
    void calculateSizes(qint64 received, qint64 total);
    void updateProgress(qint64 received, qint64 total);
    void calculateTimeRemaining(qint64 received, qint64 total);
    void onReadyRead();
    void onError();
    void clearUp();

private:
    enum class State { Idle, Downloading, Ended };

    void buildWidgets();
    // Picks the name and opens its ".part" file, or says why it cannot.
    bool prepareTarget(QString* error);
    // Ends a download that cannot succeed: its ".part" file goes, the user
    // is told why, and a mandatory update ends the application.
    void fail(const QString& message);
    void removePartFile();
    void showError(const QString& text);
    qint64 now() const;

    QLabel* m_icon = nullptr;
    QLabel* m_downloadLabel = nullptr;
    QLabel* m_timeLabel = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QPushButton* m_openButton = nullptr;
    QPushButton* m_stopButton = nullptr;

    QNetworkReply* m_reply = nullptr;
    QNetworkAccessManager* m_manager = nullptr;
    qint64 m_startTime = 0;
    bool m_mandatoryUpdate = false;
    bool m_useCustomInstallProcedures = false;
    QString m_urlId;
    QString m_fileName;
    QString m_userAgentString;
    QDir m_downloadDir;

    QByteArray m_expectedSha256;
    qint64 m_maximumSize = qint64(1) << 30;
    std::function<qint64()> m_clock;
    State m_state = State::Idle;
    // The download under way: where it goes, what has arrived, and why it
    // was stopped (empty while it may still succeed).
    QFile m_partFile;
    QString m_targetPath;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    qint64 m_written = 0;
    QString m_failure;
    bool m_userCancelled = false;
    // The verified result and its checksum, checked again before opening.
    QString m_verifiedPath;
    QByteArray m_verifiedSha256;
};
