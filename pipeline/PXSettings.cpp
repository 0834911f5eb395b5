#include "pipeline/PXSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>

namespace {
const QString kLastBatchDir = QStringLiteral("/app/lastBatchDir");
const QString kLastOpenDir = QStringLiteral("/app/lastOpenDir");
const QString kLastSaveDir = QStringLiteral("/app/lastSaveDir");
const QString kShowGuide = QStringLiteral("/app/showGuide");
const QString kLanguage = QStringLiteral("/app/language");
} // namespace

PXSettings* PXSettings::defaultSettings()
{
    // Never destroyed: the settings outlive every user until the process ends.
    static PXSettings* instance = new PXSettings;
    return instance;
}

PXSettings::PXSettings()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder);
    m_settings = new QSettings(folder + QStringLiteral("/PXSettings.ini"), QSettings::IniFormat);
    m_settings->setAtomicSyncRequired(true);
}

PXSettings::~PXSettings()
{
    delete m_settings;
}

QString PXSettings::fileName() const
{
    return m_settings->fileName();
}

QString PXSettings::folderValue(const QString& key) const
{
    const QString dir = m_settings->value(key).toString();
    if (!dir.isEmpty() && QFileInfo(dir).isDir())
        return dir;
    const QStringList pictures = QStandardPaths::standardLocations(QStandardPaths::PicturesLocation);
    return pictures.isEmpty() ? QDir::currentPath() : pictures.last();
}

void PXSettings::store(const QString& key, const QVariant& value)
{
    m_settings->setValue(key, value);
    m_settings->sync();
}

QString PXSettings::lastBatchDir() const { return folderValue(kLastBatchDir); }
QString PXSettings::lastOpenDir() const { return folderValue(kLastOpenDir); }
QString PXSettings::lastSaveDir() const { return folderValue(kLastSaveDir); }

void PXSettings::setLastBatchDir(const QString& dir) { store(kLastBatchDir, dir); }
void PXSettings::setLastOpenDir(const QString& dir) { store(kLastOpenDir, dir); }
void PXSettings::setLastSaveDir(const QString& dir) { store(kLastSaveDir, dir); }

int PXSettings::showGuide() const
{
    return m_settings->value(kShowGuide, QStringLiteral("1")).toString().toInt();
}

void PXSettings::setShowGuide(int show)
{
    store(kShowGuide, QString::number(show));
}

int PXSettings::language() const
{
    return m_settings->value(kLanguage, 0).toInt();
}

void PXSettings::setLanguage(int language)
{
    store(kLanguage, language);
}
