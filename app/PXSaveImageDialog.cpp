/*
 * Completes the typed name with an image suffix at two points: in accept(), before the base class
 * checks for an existing file, and in getFileName(), once the dialog has closed. Both use
 * withImageSuffix(), which leaves a name with an image suffix alone, so the second pass does not
 * double what the first one added.
 */
#include "app/PXSaveImageDialog.h"

#include "pipeline/io/PXFileController.h"

#include <QFileInfo>

PXSaveImageDialog::PXSaveImageDialog(QWidget* parent, const QString& startDir)
    : QFileDialog(parent, QObject::tr("Save File"), QString())
{
    setModal(true);
    if (!startDir.isEmpty())
        setDirectory(startDir);
    const QStringList filters = PXFileController::saveImageFilters();
    setNameFilters(filters);
    // Needs at least one filter in the list; first() on an empty list is undefined.
    selectNameFilter(filters.first());
    setAcceptMode(QFileDialog::AcceptSave);
    // The suffix follows the chosen filter while the dialog is open.
    setDefaultSuffix(PXFileController::defaultSuffixForFilter(selectedNameFilter()));
    connect(this, &QFileDialog::filterSelected, this, [this](const QString& chosen) {
        setDefaultSuffix(PXFileController::defaultSuffixForFilter(chosen));
    });
}

bool PXSaveImageDialog::hasImageSuffix(const QString& fileName)
{
    static const QStringList suffixes = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                         QStringLiteral("bmp")};
    // suffix() is the part after the last dot: "trip.v2" yields "v2" and fails, while "trip.JPG"
    // passes because case is ignored.
    return suffixes.contains(QFileInfo(fileName).suffix(), Qt::CaseInsensitive);
}

QString PXSaveImageDialog::withImageSuffix(const QString& fileName, const QString& filter)
{
    const QString suffix = PXFileController::defaultSuffixForFilter(filter);
    // A suffix already typed wins over the filter: "trip.png" stays "trip.png" with the JPEG
    // filter.
    if (fileName.isEmpty() || suffix.isEmpty() || hasImageSuffix(fileName))
        return fileName;
    // "trip." takes the suffix after its own dot.
    return fileName + (fileName.endsWith(QLatin1Char('.')) ? suffix : QLatin1Char('.') + suffix);
}

void PXSaveImageDialog::accept()
{
    const QStringList files = selectedFiles();
    // A directory goes to the base class as it is, since a suffix would turn it into the name of a
    // file.
    if (files.size() == 1 && !QFileInfo(files.first()).isDir()) {
        const QString named = withImageSuffix(files.first(), selectedNameFilter());
        // Writes the full name back into the dialog, because the base accept() reads the selection
        // from there.
        if (named != files.first())
            selectFile(named);
    }
    // Asks about replacing the named file, then accepts.
    QFileDialog::accept();
}

int PXSaveImageDialog::getFileName(QWidget* parent, QString& file, const QString& startDir)
{
    PXSaveImageDialog dialog(parent, startDir);
    const int result = dialog.exec();
    if (result == QDialog::Accepted) {
        const QStringList selected = dialog.selectedFiles();
        // A platform dialog may not pass through accept(): the name is made
        // whole here too.
        if (!selected.isEmpty())
            file = withImageSuffix(selected.first(), dialog.selectedNameFilter());
    }
    // After a cancel the caller's `file` still holds what it held before.
    return result;
}
