/*
 * Runs the modal folder, open and save dialogs, and builds the name filters and file names that go
 * with them. Folder and open requests pass through two shared runners, while the two save requests
 * set up their own dialog. The caller's out-parameter is written only after the user accepts.
 * Filter texts double as keys: the suffix lookup compares the selected filter with the same
 * constants that were given to the dialog. The unique-name helper stands apart from the dialogs
 * and looks at the disk itself.
 */
#include "pipeline/io/PXFileController.h"

#include <QFileInfo>
#include <QImageReader>
#include <QObject>

#include "pipeline/io/PXCommon.h"

namespace {

const QString kJpegFilter = QStringLiteral("JPEG Image (*.jpeg *.jpg)");
const QString kPngFilter = QStringLiteral("PNG image (*.png)");
const QString kBmpFilter = QStringLiteral("Windows BMP image (*.bmp)");
const QString kGifFilter = QStringLiteral("GIF image (*.gif)");

void prepare(QFileDialog& dialog, const QString& startDir)
{
    dialog.setModal(true);
    // With an empty start directory the dialog keeps the one it chose itself.
    if (!startDir.isEmpty())
        dialog.setDirectory(startDir);
}

int runFolderDialog(QWidget* parent, QString& dir, const QString& startDir, const QString& caption)
{
    QFileDialog dialog(parent, caption, QString());
    prepare(dialog, startDir);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    const int result = dialog.exec();
    if (result == QDialog::Accepted) {
        const QStringList selected = dialog.selectedFiles();
        // An accepted dialog with no selection also leaves `dir` as it was, so a result of 1 alone
        // does not prove that `dir` changed.
        if (!selected.isEmpty())
            dir = selected.first();
    }
    return result;
}

int runOpenDialog(QWidget* parent, QStringList& files, const QString& startDir,
                  QFileDialog::FileMode mode, const QStringList& filters, const QString& selectedFilter)
{
    QFileDialog dialog(parent, QObject::tr("Open File"), QString());
    dialog.setNameFilters(filters);
    // When nothing is preselected the dialog starts on the first filter in the list;
    // openAllImageDialog() relies on this to start on "All Images".
    if (!selectedFilter.isEmpty())
        dialog.selectNameFilter(selectedFilter);
    prepare(dialog, startDir);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(mode);
    const int result = dialog.exec();
    // The list is replaced, not appended to, so names already in `files` are lost on acceptance.
    if (result == QDialog::Accepted)
        files = dialog.selectedFiles();
    return result;
}

} // namespace

int PXFileController::openDirDialog(QWidget* parent, QString& dir, const QString& startDir)
{
    return runFolderDialog(parent, dir, startDir, QString());
}

int PXFileController::selectDirectoryDialog(QWidget* parent, QString& dir, const QString& startDir)
{
    return runFolderDialog(parent, dir, startDir, QObject::tr("Select Folder"));
}

int PXFileController::openImageDialog(QWidget* parent, QStringList& files, const QString& startDir,
                                      QFileDialog::FileMode mode)
{
    const QString filter = PXCommon::supportedExt();
    return runOpenDialog(parent, files, startDir, mode, QStringList{filter}, filter);
}

int PXFileController::openAllImageDialog(QWidget* parent, QStringList& files, const QString& startDir,
                                         QFileDialog::FileMode mode)
{
    // The formats are asked for on every call, so those of image plugins registered by then are
    // listed too.
    return runOpenDialog(parent, files, startDir, mode,
                         allImageFilters(QImageReader::supportedImageFormats()), QString());
}

QStringList PXFileController::saveImageFilters()
{
    return {kJpegFilter, kPngFilter, kBmpFilter};
}

QString PXFileController::defaultSuffixForFilter(const QString& filter)
{
    // The comparison is exact, so the filter texts must reach this point unchanged. Another text,
    // the GIF filter included, gives an empty string, which means no default suffix.
    if (filter == kBmpFilter)
        return QStringLiteral("bmp");
    if (filter == kPngFilter)
        return QStringLiteral("png");
    if (filter == kJpegFilter)
        return QStringLiteral("jpg");
    return QString();
}

int PXFileController::saveImageDialog(QWidget* parent, QString& file, const QString& startDir,
                                      const QString& filter)
{
    QFileDialog dialog(parent, QObject::tr("Save File"), QString());
    dialog.setNameFilters(saveImageFilters());
    dialog.selectNameFilter(filter.isEmpty() ? kJpegFilter : filter);
    prepare(dialog, startDir);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The suffix follows the chosen filter while the dialog is open, so the
    // dialog's overwrite question is asked about the name that is written.
    dialog.setDefaultSuffix(defaultSuffixForFilter(dialog.selectedNameFilter()));
    // The lambda refers to the local dialog, which is also the context object, so the connection
    // ends together with it.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& chosen) {
        dialog.setDefaultSuffix(defaultSuffixForFilter(chosen));
    });
    const int result = dialog.exec();
    if (result == QDialog::Accepted) {
        // This must come before selectedFiles(), which is where Qt appends the default suffix:
        // "photo" under the PNG filter is returned as "photo.png".
        dialog.setDefaultSuffix(defaultSuffixForFilter(dialog.selectedNameFilter()));
        const QStringList selected = dialog.selectedFiles();
        if (!selected.isEmpty())
            file = selected.first();
    }
    return result;
}

int PXFileController::saveGifImageDialog(QWidget* parent, QString& file, const QString& startDir)
{
    // tr() returns its source text when no translation is loaded; getting the key back is how that
    // case is recognised, and the English caption then takes its place.
    QString caption = QObject::tr("IDS_SAVE_FILE");
    if (caption == QLatin1String("IDS_SAVE_FILE"))
        caption = QStringLiteral("Save File");
    QFileDialog dialog(parent, caption, QString());
    dialog.setNameFilters(QStringList{kGifFilter});
    dialog.selectNameFilter(kGifFilter);
    prepare(dialog, startDir);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // There is a single filter, so the suffix can be set once and need not follow a selection.
    dialog.setDefaultSuffix(QStringLiteral("gif"));
    const int result = dialog.exec();
    if (result == QDialog::Accepted) {
        const QStringList selected = dialog.selectedFiles();
        if (!selected.isEmpty())
            file = selected.first();
    }
    return result;
}

// The first entry joins the patterns of all kept formats, and one entry per format follows. For
// "PNG", "xpm", "jpeg" the result is "All Images (*.png *.jpeg *.jpg )", "png (*.png)" and "jpeg
// (*.jpeg *.jpg)". An empty list still yields the one entry "All Images ()".
QStringList PXFileController::allImageFilters(const QList<QByteArray>& formats)
{
    QStringList names;
    for (const QByteArray& format : formats) {
        const QString name = QString::fromLatin1(format).toLower();
        if (name == QLatin1String("xpm") || name == QLatin1String("xbm"))
            continue;
        names << name;
    }

    QString all = QStringLiteral("All Images (");
    for (const QString& name : names) {
        all += QStringLiteral("*.") + name + QLatin1Char(' ');
        if (name == QLatin1String("tiff"))
            all += QStringLiteral("*.tif ");
        else if (name == QLatin1String("jpeg"))
            all += QStringLiteral("*.jpg ");
    }
    all += QLatin1Char(')');

    QStringList filters{all};
    for (const QString& name : names) {
        QString one = name + QStringLiteral(" (*.") + name;
        if (name == QLatin1String("tiff"))
            one += QStringLiteral(" *.tif");
        else if (name == QLatin1String("jpeg"))
            one += QStringLiteral(" *.jpg");
        filters << one + QLatin1Char(')');
    }
    return filters;
}

QString PXFileController::uniqueFileName(const QString& fileName, const QString& dir)
{
    // Only the last dot splits the name: "a.b.png" has the stem "a.b" and the tail ".png". The
    // tail keeps its dot, so a name without one gets no stray dot at the end.
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? fileName : fileName.left(dot);
    const QString extension = dot < 0 ? QString() : fileName.mid(dot + 1);
    const QString tail = dot < 0 ? QString() : QStringLiteral(".") + extension;

    QString candidate = dir + QLatin1Char('/') + stem + tail;
    // With "cat.png" and "cat_1.png" present, the loop stops at "cat_2.png". The name is tested
    // but not reserved, as no file is created. The three-argument arg() fills its places in one
    // pass, so a "%2" inside the folder name stays plain text.
    for (int n = 1; QFileInfo::exists(candidate); ++n)
        candidate = QStringLiteral("%1/%2_%3").arg(dir, stem, QString::number(n)) + tail;
    return candidate;
}
