#pragma once

#include <QFileDialog>
#include <QString>

// The editor page's Save As dialog: JPEG, PNG or BMP, JPEG preselected
// (the filters of PXFileController). A name that does not end in a suffix
// the application writes (jpg, jpeg, png, bmp) gets the chosen filter's:
// "trip" and "trip.v2" become "trip.jpg" and "trip.v2.jpg" with the JPEG
// filter. The suffix is added before the dialog asks whether to replace an
// existing file, so that the question is about the file that is written.
//
// It adds no signals, slots or properties, so it has no meta-object of its
// own: to whatever looks dialogs up by class name it is a QFileDialog, and
// QFileDialog's own accept() slot reaches the override below.
class PXSaveImageDialog : public QFileDialog
{
public:
    PXSaveImageDialog(QWidget* parent, const QString& startDir);

    // Runs the dialog modally; as PXFileController's dialogs, 1 when the
    // user accepted (with the name in `file`), 0 when cancelled.
    static int getFileName(QWidget* parent, QString& file, const QString& startDir);

    // Whether the name ends in a suffix the application writes.
    static bool hasImageSuffix(const QString& fileName);
    // The name, with the suffix of `filter` added unless it has one of the
    // application's image suffixes already.
    static QString withImageSuffix(const QString& fileName, const QString& filter);

    void accept() override;
};
