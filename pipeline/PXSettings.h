#pragma once

#include <QByteArray>
#include <QString>

class QSettings;
class QVariant;

// The user's remembered choices (last folders, guide flag, interface
// language), kept in "PXSettings.ini" in the application-data folder. One
// process-wide instance, created on first use and used on the GUI thread.
// Every setter writes the file through before it returns and says whether
// it could: false when the file could not be written (a folder that cannot
// be written, a full disk). The value is kept for the rest of the run
// either way, and the next write that succeeds takes it along.
class PXSettings
{
public:
    static PXSettings* defaultSettings();

    // Folder getters: the stored folder when it still exists, otherwise the
    // user's Pictures folder (or the current folder when there is none).
    QString lastBatchDir() const;
    QString lastOpenDir() const;
    QString lastSaveDir() const;

    bool setLastBatchDir(const QString& dir);
    bool setLastOpenDir(const QString& dir);
    bool setLastSaveDir(const QString& dir);

    // The guide dialog's check state (0 clear, 2 ticked); 1 when never stored.
    int showGuide() const;
    bool setShowGuide(int show);

    // A QLocale::Language number; 0 means "follow the system language".
    int language() const;
    bool setLanguage(int language);

    // The password of the sealed model files ("/app/modelPassword"), the
    // one they were sealed with; the shipped value when none is stored.
    // Read through a settings object of its own, so any thread may ask.
    // Never printed.
    QByteArray modelPassword() const;
    static const char* defaultModelPassword();

    // The path of the settings file.
    QString fileName() const;

    ~PXSettings();

    PXSettings(const PXSettings&) = delete;
    PXSettings& operator=(const PXSettings&) = delete;

private:
    PXSettings();

    QString folderValue(const QString& key) const;
    // Stores and writes one value; true when the file was written.
    bool store(const QString& key, const QVariant& value);
    // A fresh QSettings on the same file in place of the current one.
    void reopen();

    QSettings* m_settings = nullptr;
    QString m_fileName; // fixed at construction; read from any thread
};
