#pragma once

#include <QImage>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>

class ImageViewerWidget;
class PXDocumentInfo;
class PXExifReader;
class QGridLayout;
class QHBoxLayout;
class QHistogramWidget;
class QLabel;
class QScrollArea;
class QSpacerItem;
class QVBoxLayout;

namespace Ui {
// The pane's form: a scroll area whose content receives the sections.
class FileInfoFrame
{
public:
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QVBoxLayout* controlLayout = nullptr;
    QScrollArea* scrollArea = nullptr;
    QWidget* scrollAreaWidgetContents = nullptr;
    QVBoxLayout* verticalLayout_9 = nullptr;
    QWidget* scrollWidget = nullptr;
    QVBoxLayout* verticalLayout_11 = nullptr;
    QVBoxLayout* scrollLayout = nullptr;
    QSpacerItem* verticalSpacer = nullptr;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};
} // namespace Ui

// The browser's right-hand pane: a small preview, the histogram and the
// file's properties with its EXIF data, or "---" everywhere with no file.
// The EXIF rows show "---" until the file's tags arrive from a child process
// (PXExifReader), and stay so when it refuses the file, fails or runs out of
// time; the tags of a file shown before never reach the rows of the next.
class FileInfoFrame : public QWidget
{
    Q_OBJECT
public:
    explicit FileInfoFrame(QWidget* parent = nullptr);
    ~FileInfoFrame() override;

    void initFrame();
    // Shows a file: its properties at once, its EXIF tags when read. A file
    // that cannot be decoded shows no preview, no histogram and "---" as
    // its image size.
    void setFile(QString path);
    void clear();
    void setPreview(QImage image);
    // The file's properties; the EXIF rows are set to "---".
    void fillExif(PXDocumentInfo* info);
    // The EXIF rows from tags by name (PXExifTags); missing ones "---".
    void fillExifTags(const QMap<QString, QString>& tags);
    void buildExifLayout(QGridLayout* layout);
    // The file whose properties are shown; empty in the empty state.
    QString shownFile() const { return m_shownFile; }

    // The value label of a row, by its (translated) caption.
    QLabel* valueLabel(const QString& caption) const { return m_values.value(caption); }
    // The thirteen captions in row order, translated once per process.
    static const QStringList& captions();

    ImageViewerWidget* previewWidget() const { return m_preview; }
    QHistogramWidget* histogramWidget() const { return m_histogram; }

Q_SIGNALS:
    // The EXIF rows of `path` are final: filled, or "---" for good.
    void exifUpdated(const QString& path);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void onExifRead(const QString& path, const QMap<QString, QString>& tags, bool ok);

    Ui::FileInfoFrame* ui;
    PXExifReader* m_exifReader = nullptr;
    QString m_shownFile;
    ImageViewerWidget* m_preview = nullptr;
    QHistogramWidget* m_histogram = nullptr;
    QMap<QString, QLabel*> m_values;
};
