#pragma once

#include <QString>

class QSettings;
class QVariant;

// The user's remembered choices (last folders, guide flag, interface
// language), kept in "PXSettings.ini" in the application-data folder. One
// process-wide instance, created on first use and used on the GUI thread.
// Every setter writes the file through before it returns.
class PXSettings
{
public:
    static PXSettings* defaultSettings();

    // Folder getters: the stored folder when it still exists, otherwise the
    // user's Pictures folder (or the current folder when there is none).
    QString lastBatchDir() const;
    QString lastOpenDir() const;
    QString lastSaveDir() const;

    void setLastBatchDir(const QString& dir);
    void setLastOpenDir(const QString& dir);
    void setLastSaveDir(const QString& dir);

    // The guide dialog's check state (0 clear, 2 ticked); 1 when never stored.
    int showGuide() const;
    void setShowGuide(int show);

    // A QLocale::Language number; 0 means "follow the system language".
    int language() const;
    void setLanguage(int language);

    // The path of the settings file.
    QString fileName() const;

    ~PXSettings();

    PXSettings(const PXSettings&) = delete;
    PXSettings& operator=(const PXSettings&) = delete;

private:
    PXSettings();

    QString folderValue(const QString& key) const;
    void store(const QString& key, const QVariant& value);

    QSettings* m_settings = nullptr;
};
