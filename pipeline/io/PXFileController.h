#pragma once

#include <QByteArray>
#include <QFileDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

// The application's file and folder dialogs. Each call runs one modal dialog
// and returns what exec() returned: 1 when the user accepted, 0 when the
// dialog was cancelled, in which case the out-parameter keeps its value.
class PXFileController
{
public:
    static int openDirDialog(QWidget* parent, QString& dir, const QString& startDir);
    static int openImageDialog(QWidget* parent, QStringList& files, const QString& startDir,
                               QFileDialog::FileMode mode);
    // Save As: JPEG, PNG or BMP. An empty `filter` preselects JPEG. A name
    // typed without a dot gets the chosen filter's suffix.
    static int saveImageDialog(QWidget* parent, QString& file, const QString& startDir,
                               const QString& filter);
    static int selectDirectoryDialog(QWidget* parent, QString& dir, const QString& startDir);
    static int saveGifImageDialog(QWidget* parent, QString& file, const QString& startDir);
    static int openAllImageDialog(QWidget* parent, QStringList& files, const QString& startDir,
                                  QFileDialog::FileMode mode);

    // A name in `dir` that no file has yet: "dir/stem.ext", else
    // "dir/stem_1.ext", "dir/stem_2.ext", ...
    static QString uniqueFileName(const QString& fileName, const QString& dir);

    // The save dialog's filters, in order, and the default suffix each gives.
    static QStringList saveImageFilters();
    static QString defaultSuffixForFilter(const QString& filter);

    // The name filters of the all-images dialog for the given readable
    // formats (in the order given; "xpm" and "xbm" are left out).
    static QStringList allImageFilters(const QList<QByteArray>& formats);
};
