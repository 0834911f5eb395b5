/*
 * Fills the pane in two steps. setFile() decodes a small image for the preview and the histogram
 * and writes the file rows at once, then starts the tag reader, whose answer comes back through
 * onExifRead(). m_shownFile links the steps: an answer for any other path is dropped. The rows are
 * found through captions(), whose order the Row values follow and whose texts are the keys of
 * m_values, so the layout must be built before anything is filled in.
 */
#include "app/FileInfoFrame.h"

#include "app/PXDocumentInfo.h"
#include "app/PXExifReader.h"
#include "pipeline/io/PXImageIO.h"
#include "viewer/ImageViewerWidget.h"
#include "widgets/QHistogramWidget.h"
#include "widgets/QToolBoxWidget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {
const QString kNoValue = QStringLiteral("---");
constexpr int kRowSpacing = 6;
// Positions in captions(): the two lists must keep the same order and length. fillExifTags()
// counts on from Make, which is 6, so the seven tag rows are 6 to 12 and have to stay together at
// the end.
enum Row { Name, Type, Size, Created, Modified, Pixels, Make, Model, Exposure, FNumber, Iso, Flash, Focal };
}

void Ui::FileInfoFrame::setupUi(QWidget* form)
{
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("FileInfoFrame"));
    form->resize(240, 156);
    form->setMinimumSize(QSize(240, 0));
    form->setMaximumSize(QSize(240, QWIDGETSIZE_MAX));

    verticalLayout = new QVBoxLayout(form);
    verticalLayout->setSpacing(0);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setSpacing(0);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    controlLayout = new QVBoxLayout();
    controlLayout->setSpacing(0);
    controlLayout->setObjectName(QStringLiteral("controlLayout"));

    scrollArea = new QScrollArea(form);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    scrollArea->setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding));
    scrollArea->setBaseSize(QSize(0, 1000));
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    scrollArea->setWidgetResizable(true);

    scrollAreaWidgetContents = new QWidget();
    scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    scrollAreaWidgetContents->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding));
    scrollAreaWidgetContents->setContextMenuPolicy(Qt::NoContextMenu);
    verticalLayout_9 = new QVBoxLayout(scrollAreaWidgetContents);
    verticalLayout_9->setSpacing(0);
    verticalLayout_9->setObjectName(QStringLiteral("verticalLayout_9"));
    verticalLayout_9->setContentsMargins(0, 0, 0, 0);

    scrollWidget = new QWidget(scrollAreaWidgetContents);
    scrollWidget->setObjectName(QStringLiteral("scrollWidget"));
    scrollWidget->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding));
    scrollWidget->setMinimumSize(QSize(180, 0));
    QFont font = scrollWidget->font();
    font.setPointSize(18);
    scrollWidget->setFont(font);
    verticalLayout_11 = new QVBoxLayout(scrollWidget);
    verticalLayout_11->setSpacing(0);
    verticalLayout_11->setObjectName(QStringLiteral("verticalLayout_11"));
    verticalLayout_11->setContentsMargins(0, 0, 0, 0);
    scrollLayout = new QVBoxLayout();
    scrollLayout->setSpacing(0);
    scrollLayout->setObjectName(QStringLiteral("scrollLayout"));
    verticalLayout_11->addLayout(scrollLayout);
    // Takes up the height the sections leave over, which keeps them packed at the top of the pane.
    verticalSpacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout_11->addItem(verticalSpacer);

    verticalLayout_9->addWidget(scrollWidget);
    scrollArea->setWidget(scrollAreaWidgetContents);
    controlLayout->addWidget(scrollArea);
    horizontalLayout_2->addLayout(controlLayout);
    verticalLayout->addLayout(horizontalLayout_2);

    retranslateUi(form);
    QMetaObject::connectSlotsByName(form);
}

void Ui::FileInfoFrame::retranslateUi(QWidget* form) { form->setWindowTitle(QString()); }

FileInfoFrame::FileInfoFrame(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::FileInfoFrame)
    , m_exifReader(new PXExifReader(this))
{
    // Must run before initFrame(), which adds its sections to scrollLayout and works out the label
    // widths from the 240 pixels set here.
    ui->setupUi(this);
    initFrame();
    connect(m_exifReader, &PXExifReader::finished, this, &FileInfoFrame::onExifRead);
}

// Frees just the struct of pointers; the widgets it names belong to the Qt parent tree and go with
// the pane.
FileInfoFrame::~FileInfoFrame() { delete ui; }

// Translated at the first call, so a translator installed later has no effect on them. The
// captions must differ from one another in every language: two equal ones would share one entry in
// m_values, and the earlier row could no longer be filled.
const QStringList& FileInfoFrame::captions()
{
    static const QStringList texts = {
        tr("File name"),         tr("Document Type"), tr("File size"),     tr("File creation"),
        tr("File modification"), tr("Image size"),    tr("Maker"),         tr("Model"),
        tr("Exposure Time"),     tr("F Number"),      tr("ISO"),           tr("Flash"),
        tr("Focal Length"),
    };
    return texts;
}

void FileInfoFrame::initFrame()
{
    // The box starts without a parent; adding it to scrollLayout makes it a child of scrollWidget,
    // which then owns it.
    auto section = [this](const QString& caption, QWidget* content) {
        auto* box = new QToolBoxWidget(nullptr, QToolBoxWidget::PlainSection);
        box->setHasTrigger(false);
        box->addWidget(caption, content, true);
        ui->scrollLayout->addWidget(box);
    };

    auto* previewContent = new QWidget;
    auto* previewLayout = new QVBoxLayout(previewContent);
    m_preview = new ImageViewerWidget(static_cast<QWidget*>(nullptr));
    m_preview->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_preview->disableInteraction();
    m_preview->setFixedHeight(160);
    previewLayout->addWidget(m_preview);
    // The viewer serves the event loop when it is shown; shown as part of a
    // whole window's first show that would run deferred deletions while Qt
    // walks the window's children. It is shown on its own once the pane is
    // visible, and its place is kept meanwhile.
    const QMargins margins = previewLayout->contentsMargins();
    // A hidden widget takes no room in a layout, so the height is reserved on its container. With
    // margins of 9 pixels above and below that is 178.
    previewContent->setMinimumHeight(160 + margins.top() + margins.bottom());
    // Hidden explicitly, so that showing the pane does not show the viewer with it; showEvent()
    // tests this very state.
    m_preview->hide();
    section(tr("Preview"), previewContent);

    auto* histogramContent = new QWidget;
    auto* histogramLayout = new QVBoxLayout(histogramContent);
    m_histogram = new QHistogramWidget(nullptr);
    m_histogram->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_histogram->setFixedSize(220, 100);
    histogramLayout->addWidget(m_histogram);
    section(tr("Histogram"), histogramContent);

    auto* propertiesContent = new QWidget;
    auto* grid = new QGridLayout(propertiesContent);
    grid->setContentsMargins(0, 6, 0, 6);
    grid->setVerticalSpacing(4);
    buildExifLayout(grid);
    section(tr("Properties"), propertiesContent);
}

// The zero timer fires once control is back in the event loop, after the window's own show is
// done. The viewer is the timer's context object, so the call is dropped if the viewer is deleted
// first. Later show events find it no longer hidden and do nothing.
void FileInfoFrame::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_preview->isHidden())
        QTimer::singleShot(0, m_preview, [preview = m_preview]() { preview->show(); });
}

void FileInfoFrame::buildExifLayout(QGridLayout* layout)
{
    const QStringList& texts = captions();
    // At the initial width of 240 this is 102 pixels. A row then needs 102 + 6 + 10 + 6 + 102 =
    // 226.
    const int labelWidth = width() / 2 - 18;
    for (int i = 0; i < texts.size(); ++i) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        // Both columns and the spacer between them fit the 240-pixel pane
        // next to its scroll bar.
        row->setSpacing(kRowSpacing);
        auto* caption = new QLabel(texts.at(i));
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* value = new QLabel(kNoValue);
        value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // Long values (dates, camera models) take a second line rather than
        // being cut at the column's edge.
        value->setWordWrap(true);
        for (QLabel* label : {caption, value}) {
            label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
            label->setFixedWidth(labelWidth);
        }
        row->addWidget(caption);
        row->addItem(new QSpacerItem(10, 10, QSizePolicy::Minimum, QSizePolicy::Minimum));
        row->addWidget(value);
        layout->addLayout(row, i, 0);
        m_values[texts.at(i)] = value;
    }
}

void FileInfoFrame::setPreview(QImage image)
{
    if (image.isNull()) {
        m_preview->closeImage();
        return;
    }
    m_preview->showImage(std::make_unique<QPixmap>(QPixmap::fromImage(image)));
    m_preview->setExpandImage(false);
}

void FileInfoFrame::fillExif(PXDocumentInfo* info)
{
    static const QStringList& texts = captions();
    auto set = [this](int row, const QString& text) {
        // value() gives a null pointer for an unknown caption, and such a row is skipped.
        if (QLabel* label = m_values.value(texts.at(row))) {
            label->setText(text);
            label->setToolTip(text == kNoValue ? QString() : text);
        }
    };

    // Clears the tag rows first in both cases, so the tags of the previous file are gone before
    // the new ones are asked for.
    fillExifTags({});
    if (!info) {
        // Rows 0 to 5, the ones before Make; the tag rows were reset just above.
        for (int i = Name; i < Make; ++i)
            set(i, kNoValue);
        return;
    }

    const QFileInfo& file = info->fileInfo();
    // Dates and sizes follow the widget's locale. IEC units count in steps of 1024: 1536 bytes
    // read "1.50 KiB" in English.
    const QLocale loc = locale();
    set(Name, file.fileName());
    set(Type, info->format().toUpper() + QStringLiteral("  ")
                  + (info->type() == PXDocumentInfo::Animated ? QStringLiteral("(") + tr("Animation") + QStringLiteral(")")
                                                              : QString()));
    set(Size, loc.formattedDataSize(info->fileSize(), 2, QLocale::DataSizeIecFormat));
    set(Created, loc.toString(file.fileTime(QFileDevice::FileBirthTime), QLocale::ShortFormat));
    set(Modified, loc.toString(file.lastModified(), QLocale::ShortFormat));
    // A file that tells no size has none to show.
    const QSize pixels = info->imageSize();
    set(Pixels, pixels.isEmpty() ? kNoValue : QStringLiteral("%1 x %2 Pix").arg(pixels.width()).arg(pixels.height()));
}

void FileInfoFrame::fillExifTags(const QMap<QString, QString>& tags)
{
    static const QStringList& texts = captions();
    // Names under which the reader reports the tags, in row order: keys[3], "F Number", goes to
    // row 6 + 3, FNumber. They are looked up exactly, spaces and capitals included, and are not
    // translated.
    static const char* const keys[] = {"Make", "Model", "ExposureTime", "F Number", "ISO Speed ratings", "Flash",
                                       "Focal Length"};
    for (int i = 0; i < 7; ++i) {
        const QString key = QLatin1String(keys[i]);
        // A tag that is present but empty is shown as it is; the dashes stand for a missing one.
        const QString text = tags.contains(key) ? tags.value(key) : kNoValue;
        if (QLabel* label = m_values.value(texts.at(Make + i))) {
            label->setText(text);
            label->setToolTip(text == kNoValue ? QString() : text);
        }
    }
}

void FileInfoFrame::setFile(QString path)
{
    // Set before the tag reader starts, as onExifRead() compares its answer with this path.
    m_shownFile = path;
    PXDocumentInfo info(path);
    m_preview->closeImage();

    // A file that cannot be decoded, or whose structure is unsound, leaves
    // nothing of the photo shown before.
    QImage image;
    QImageReader reader(path);
    // Both checks must pass before any pixel is decoded. Otherwise the image stays null, which
    // empties the preview and the histogram below.
    if (info.isSafeToDecode() && PXImageIO::mayDecode(reader)) {
        reader.setAutoTransform(true);
        const QSize s = reader.size();
        // Scaled down while reading when the image exceeds the preview in both directions; a 4000
        // x 100 strip, lower than the 160-pixel preview, is read at full size.
        if (s.isValid() && m_preview->width() < s.width() && m_preview->height() < s.height()) {
            // The metric is the pixel ratio in fixed point; the division gives back the fraction,
            // such as 1.5.
            const qreal dpr = metric(QPaintDevice::PdmDevicePixelRatioScaled) / QPaintDevice::devicePixelRatioFScale();
            // With a ratio of 1, a 4000 x 3000 photo is read as 220 x 165. The box is square
            // because the scaling comes before the automatic rotation: a photo stored on its side
            // still fits after it is turned.
            const int side = int(220 * dpr);
            reader.setScaledSize(s.scaled(QSize(side, side), Qt::KeepAspectRatio));
        }
        image = reader.read();
    }
    setPreview(image);
    // Counts the pixels of the image as read, so for a large photo those of the reduced copy.
    m_histogram->setImage(image);
    fillExif(&info);
    m_exifReader->read(path);
}

void FileInfoFrame::onExifRead(const QString& path, const QMap<QString, QString>& tags, bool ok)
{
    if (path != m_shownFile)
        return;
    // A failed read passes an empty map, which writes dashes in the rows, and is still announced
    // below, so a listener gets its signal either way.
    fillExifTags(ok ? tags : QMap<QString, QString>());
    Q_EMIT exifUpdated(path);
}

void FileInfoFrame::clear()
{
    // Emptied before the cancel, so that an answer already on its way no longer matches.
    m_shownFile.clear();
    m_exifReader->cancel();
    setPreview(QImage());
    m_histogram->setImage(QImage());
    fillExif(nullptr);
}
