#pragma once

#include <QImage>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>

class ImageViewerWidget;
class PXDocumentInfo;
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
class FileInfoFrame : public QWidget
{
    Q_OBJECT
public:
    explicit FileInfoFrame(QWidget* parent = nullptr);
    ~FileInfoFrame() override;

    void initFrame();
    void setFile(QString path);
    void clear();
    void setPreview(QImage image);
    void fillExif(PXDocumentInfo* info);
    void buildExifLayout(QGridLayout* layout);

    // The value label of a row, by its (translated) caption.
    QLabel* valueLabel(const QString& caption) const { return m_values.value(caption); }
    // The thirteen captions in row order, translated once per process.
    static const QStringList& captions();

    ImageViewerWidget* previewWidget() const { return m_preview; }
    QHistogramWidget* histogramWidget() const { return m_histogram; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    Ui::FileInfoFrame* ui;
    ImageViewerWidget* m_preview = nullptr;
    QHistogramWidget* m_histogram = nullptr;
    QMap<QString, QLabel*> m_values;
};
