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
const QString kModelPassword = QStringLiteral("/app/modelPassword");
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
    m_fileName = folder + QStringLiteral("/PXSettings.ini");
    m_settings = new QSettings(m_fileName, QSettings::IniFormat);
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

bool PXSettings::store(const QString& key, const QVariant& value)
{
    // QSettings keeps the first error it met for good: after one, a fresh
    // object tells this write's own outcome.
    if (m_settings->status() != QSettings::NoError)
        reopen();
    m_settings->setValue(key, value);
    m_settings->sync();
    // A damaged file read on the way shows as a format error, which hides
    // whether the write went through; a fresh object, which has to write
    // what is still pending when it starts, tells.
    if (m_settings->status() == QSettings::FormatError)
        reopen();
    return m_settings->status() == QSettings::NoError;
}

void PXSettings::reopen()
{
    // Made while the old object lives, the new one shares its cache of the
    // file, values not yet written included.
    auto* fresh = new QSettings(m_settings->fileName(), QSettings::IniFormat);
    fresh->setAtomicSyncRequired(true);
    delete m_settings;
    m_settings = fresh;
}

QString PXSettings::lastBatchDir() const { return folderValue(kLastBatchDir); }
QString PXSettings::lastOpenDir() const { return folderValue(kLastOpenDir); }
QString PXSettings::lastSaveDir() const { return folderValue(kLastSaveDir); }

bool PXSettings::setLastBatchDir(const QString& dir) { return store(kLastBatchDir, dir); }
bool PXSettings::setLastOpenDir(const QString& dir) { return store(kLastOpenDir, dir); }
bool PXSettings::setLastSaveDir(const QString& dir) { return store(kLastSaveDir, dir); }

int PXSettings::showGuide() const
{
    return m_settings->value(kShowGuide, QStringLiteral("1")).toString().toInt();
}

bool PXSettings::setShowGuide(int show)
{
    return store(kShowGuide, QString::number(show));
}

int PXSettings::language() const
{
    return m_settings->value(kLanguage, 0).toInt();
}

bool PXSettings::setLanguage(int language)
{
    return store(kLanguage, language);
}

const char* PXSettings::defaultModelPassword()
{
    return "net.pavrosk.tyaxe";
}

QByteArray PXSettings::modelPassword() const
{
    // The models are loaded on the GUI thread and on the document's worker:
    // a QSettings of this call's own reads the file without sharing the
    // instance's object.
    const QSettings settings(m_fileName, QSettings::IniFormat);
    const QString stored = settings.value(kModelPassword).toString();
    return stored.isEmpty() ? QByteArray(defaultModelPassword()) : stored.toUtf8();
}
