// The four preview-list panels (AI Retouch, AI Cartoonization, AI Style
// Transfer, Filters) driven with the mouse: their lists and captions, what a
// click on an entry hands the controller, the previews, the life of the
// controller across rotation, Revert and tool switches, and the runs in the
// editor with the waiting dialog, a missing model and Original.

#include "app/editor_test_util.h"
#include "app/hostile_test_env.h"
#include "panels/preview_list_test_util.h"

#include "imaging/PXErrors.h"
#include "panels/PXAIFrame.h"
#include "panels/PXCartoonFrame.h"
#include "panels/PXEffectFrame.h"
#include "panels/PXStyleFrame.h"
#include "pipeline/PXImageCompose.h"
#include "pipeline/PXMath.h"
#include "testsupport/network_test_util.h"
#include "testsupport/px_gui_test_util.h"
#include "widgets/PixmapButton.h"
#include "widgets/QHistogramWidget.h"
#include "widgets/QToolBoxWidget.h"
#include "widgets/QWaitingDialog.h"

#include <QButtonGroup>
#include <QFile>
#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <thread>

using namespace editortest;
using namespace previewtest;

namespace {

// A document that counts the run requests; with `forward` off it starts
// none, so what a choice stored can be looked at before any run reads it.
class CountingDocument : public PXEngineDataSource
{
public:
    int requests = 0;
    bool forward = false;
    std::shared_ptr<PXBaseEngineController> lastController;

    void asyncRun(std::shared_ptr<PXBaseEngineController> c) override
    {
        ++requests;
        lastController = c;
        if (forward)
            PXEngineDataSource::asyncRun(std::move(c));
    }
};

std::shared_ptr<CountingDocument> countingDocument(const QImage& image, const QImage& mask = QImage())
{
    auto doc = std::make_shared<CountingDocument>();
    doc->resetImage(QStringLiteral("/tmp/preview-panels.png"), image, mask);
    doc->waitForFaces();
    return doc;
}

void showPanel(QWidget& panel)
{
    panel.resize(260, 700);
    panel.show();
    settle();
}

QString sectionTitle(QToolBoxWidget* box)
{
    for (QLabel* label : box->findChildren<QLabel*>()) {
        if (!label->text().isEmpty())
            return label->text();
    }
    return QString();
}

// The captions of a section's buttons from top to bottom on screen.
QStringList shownCaptions(PXPreviewListFrame& panel, QToolBoxWidget* box)
{
    QList<PixmapTextButton*> list = box->findChildren<PixmapTextButton*>();
    std::sort(list.begin(), list.end(), [&panel](PixmapTextButton* a, PixmapTextButton* b) {
        return a->mapTo(&panel, QPoint()).y() < b->mapTo(&panel, QPoint()).y();
    });
    QStringList captions;
    for (PixmapTextButton* b : list)
        captions << b->text();
    return captions;
}

QImage previewOf(PXPreviewListFrame& panel, int id)
{
    PixmapTextButton* button = panel.entryButton(id);
    return button ? button->pixmap().toImage() : QImage();
}

int maxDifference(const QImage& a, const QImage& b);

bool visibleWaitingDialog()
{
    return pxtest::visibleTopLevel<QWaitingDialog>() != nullptr;
}

// The parameter a panel's controller holds for the next run, as one number
// pair: the AI function, the style id, or the effect type and value.
std::pair<int, int> runLook(PXPreviewListFrame& panel)
{
    if (auto* p = qobject_cast<PXAIFrame*>(&panel))
        return {p->engineController()->aiEngineParam().function, 0};
    if (auto* p = qobject_cast<PXEffectFrame*>(&panel)) {
        const tagEffectParam e = p->engineController()->effectParam();
        return {e.type, e.value};
    }
    if (auto* p = qobject_cast<PXStylizeListFrame*>(&panel))
        return {p->engineController()->styleId.load(), 0};
    return {-1, -1};
}

std::unique_ptr<PXPreviewListFrame> makePanel(const QString& name)
{
    if (name == "PXAIFrame")
        return std::make_unique<PXAIFrame>();
    if (name == "PXCartoonFrame")
        return std::make_unique<PXCartoonFrame>();
    if (name == "PXStyleFrame")
        return std::make_unique<PXStyleFrame>();
    return std::make_unique<PXEffectFrame>();
}

} // namespace

TEST(PreviewPanels, ListsSectionsCaptionsAndNotes)
{
    struct Case
    {
        const char* panel;
        QStringList titles;
        QList<QStringList> captions;
        const char* note;
    };
    const QStringList films = {"Kodak BW 400CN",        "Kodak Tri-X 400",   "Kodak T-Max 3200",
                               "Fuji Neopan Acros 100", "Ilford Pan F Plus 50", "Ilford XP2",
                               "Ilford Delta 400",      "Ilford HP5 Plus 400", "Ilford HPS 800"};
    const Case cases[] = {
        {"PXAIFrame",
         {"AI Retouch"},
         {{"Original", "Lowlight Recovery", "Noise Reduction", "Haze Removal"}},
         "The performance of AI inference depends on your hardware and memory, and it may take longer for large "
         "size image. "},
        {"PXCartoonFrame",
         {"AI Cartoonization"},
         {{"Original", "Classic", "Portrait"}},
         "Note: Portrait mode is only suitable for busts or selfies."},
        {"PXStyleFrame",
         {"AI Style Transfer"},
         {{"Original", "Van Gogh", "Monet", "Cezanne", "Ukiyoe", "Candy", "Mosaic", "Pointillism", "Neon Light",
           "Starry Night", "Udine"}},
         nullptr},
        {"PXEffectFrame",
         {"Filters", "Classic", "Black and White Film"},
         {{"Original"},
          {"Lomo", "Vivid", "Soft Light", "Dark Light", "Super Nature", "Chill", "Psychedelic", "Old Photo",
           "Frosted Glass", "Painterly", "Color Superimpose", "Super B/W", "Pencil Sketch"},
          films},
         nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.panel);
        std::unique_ptr<PXPreviewListFrame> panel = makePanel(QLatin1String(k.panel));
        showPanel(*panel);
        EXPECT_EQ(panel->objectName(), QLatin1String(k.panel));
        const QList<QToolBoxWidget*> sections = panel->sections();
        ASSERT_EQ(sections.size(), k.titles.size());
        int total = 0;
        for (int s = 0; s < sections.size(); ++s) {
            EXPECT_EQ(sectionTitle(sections[s]), k.titles[s]);
            EXPECT_TRUE(sections[s]->isExpanded());
            EXPECT_EQ(shownCaptions(*panel, sections[s]), k.captions[s]);
            total += int(k.captions[s].size());
        }
        // One exclusive group for every entry; nothing is checked before a
        // document arrives, and no button has a preview yet.
        ASSERT_EQ(panel->entryGroup()->buttons().size(), total);
        EXPECT_TRUE(panel->entryGroup()->exclusive());
        for (QAbstractButton* b : panel->entryGroup()->buttons()) {
            auto* button = static_cast<PixmapTextButton*>(b);
            EXPECT_TRUE(button->isCheckable());
            EXPECT_EQ(button->size(), QSize(210, 56));
            EXPECT_TRUE(button->pixmap().isNull());
        }
        if (k.note) {
            ASSERT_NE(panel->noteLabel(), nullptr);
            EXPECT_EQ(panel->noteLabel()->text(), QString::fromUtf8(k.note));
            EXPECT_TRUE(panel->noteLabel()->wordWrap());
        } else {
            EXPECT_EQ(panel->noteLabel(), nullptr);
        }
    }
    // The lists by section number, and what lies outside them.
    EXPECT_EQ(PXAIFrame::models(0), QList<int>({0, 1, 3, 2}));
    EXPECT_TRUE(PXAIFrame::models(1).isEmpty());
    EXPECT_EQ(PXCartoonFrame::effects(0), QList<int>({0, 6, 5}));
    EXPECT_EQ(PXStyleFrame::effects(0), QList<int>({0, 1, 2, 3, 4, 7, 8, 9, 10, 12, 11}));
    EXPECT_TRUE(PXStyleFrame::effects(-1).isEmpty());
    EXPECT_EQ(PXEffectFrame::effects(1), QList<int>({1, 4, 2, 3, 5, 14, 15, 7, 6, 8, 13, 12, 9}));
    EXPECT_EQ(PXEffectFrame::effects(2), QList<int>({16, 17, 18, 19, 20, 21, 22, 23, 24}));
    EXPECT_TRUE(PXEffectFrame::effects(3).isEmpty());
    EXPECT_TRUE(PXEffectFrame::effectName(10).isEmpty());
    EXPECT_TRUE(PXEffectFrame::effectName(11).isEmpty());
    EXPECT_TRUE(PXAIFrame::modelName(4).isEmpty());
    EXPECT_EQ(PXStyleFrame::effectName(12), QStringLiteral("Starry Night"));
}

// A click on an entry stores its look and asks for one run; a click on the
// checked entry asks for nothing; the entries of the Filters sections share
// one check.
TEST(PreviewPanels, AChoiceStoresItsLookAndAsksForOneRun)
{
    struct Step
    {
        int id;
        std::pair<int, int> look; // what the controller then holds
        int requests;             // run requests in all
    };
    struct Case
    {
        const char* panel;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"PXAIFrame", {{3, {3, 0}, 1}, {3, {3, 0}, 1}, {2, {2, 0}, 2}, {0, {0, 0}, 3}}},
        {"PXCartoonFrame", {{6, {6, 0}, 1}, {5, {5, 0}, 2}, {5, {5, 0}, 2}}},
        {"PXStyleFrame", {{12, {12, 0}, 1}, {11, {11, 0}, 2}, {1, {1, 0}, 3}}},
        // Frosted Glass runs with 20; the looks after it carry the value along.
        {"PXEffectFrame", {{6, {6, 20}, 1}, {6, {6, 20}, 1}, {16, {16, 20}, 2}, {1, {1, 20}, 3}, {0, {0, 20}, 4}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.panel);
        std::unique_ptr<PXPreviewListFrame> panel = makePanel(QLatin1String(k.panel));
        showPanel(*panel);
        auto doc = countingDocument(photo(120, 80));
        panel->setEngineDataSource(doc);
        settle();
        // Attaching checks Original and starts nothing.
        EXPECT_EQ(panel->entryGroup()->checkedId(), 0);
        EXPECT_EQ(doc->requests, 0);
        for (const Step& s : k.steps) {
            SCOPED_TRACE(s.id);
            clickEntry(*panel, s.id);
            EXPECT_EQ(panel->entryGroup()->checkedId(), s.id);
            EXPECT_EQ(doc->requests, s.requests);
            EXPECT_EQ(runLook(*panel), s.look);
            EXPECT_EQ(doc->lastController, panel->controller);
            int checked = 0;
            for (QAbstractButton* b : panel->entryGroup()->buttons())
                checked += b->isChecked() ? 1 : 0;
            EXPECT_EQ(checked, 1);
        }
    }
    // The panels' own records.
    PXAIFrame ai;
    showPanel(ai);
    auto doc = countingDocument(photo(64, 64));
    ai.setEngineDataSource(doc);
    clickEntry(ai, PXAIParameters::AI_LOWLIGHT);
    EXPECT_EQ(ai.aiParameters().function, PXAIParameters::AI_LOWLIGHT);
    PXEffectFrame filters;
    showPanel(filters);
    filters.setEngineDataSource(doc);
    clickEntry(filters, 9);
    EXPECT_EQ(filters.effectParameters().type, 9);
    EXPECT_EQ(filters.effectParameters().value, 0);
}

TEST(PreviewPanels, AChoiceWithoutADocumentDoesNothing)
{
    PXEffectFrame panel;
    showPanel(panel);
    clickEntry(panel, 9);
    EXPECT_EQ(panel.controller, nullptr);
    EXPECT_EQ(panel.effectParameters().type, 0);
    panel.deactive(); // harmless without a document
    EXPECT_EQ(panel.dataSource, nullptr);
}

// The Painterly neighbourhood by the photo's size and whether a face is in
// it; every other look leaves the value alone.
TEST(PreviewPanels, PainterlyValueBySizeAndFaces)
{
    struct Case
    {
        int width, height;
        bool face;
        int value;
    };
    const Case cases[] = {
        {1920, 1080, false, 10}, {1920, 1080, true, 6}, {150, 4000, false, 2}, {150, 4000, true, 2},
        {4000, 3000, false, 18}, {4000, 3000, true, 12}, {999, 5000, false, 4}, {999, 5000, true, 2},
        {199, 199, false, 2},    {1000, 1000, false, 10}, {3000, 3000, false, 18},
    };
    PXEffectFrame panel;
    showPanel(panel);
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.width) + "x" + std::to_string(k.height) + (k.face ? " face" : ""));
        QImage image(k.width, k.height, QImage::Format_RGB32);
        image.fill(qRgb(120, 100, 90));
        auto doc = countingDocument(image);
        if (k.face) {
            // The face network is not installed: the document's faces stand in.
            auto face = std::make_shared<PXFace>();
            face->rect = QRect(10, 10, 100, 100);
            doc->faces = {face};
        }
        panel.setEngineDataSource(doc);
        ASSERT_EQ(panel.engineController()->faces().empty(), !k.face);
        clickEntry(panel, 8);
        EXPECT_EQ(panel.engineController()->effectParam().value, k.value);
        EXPECT_EQ(panel.effectParameters().type, 8);
        panel.deactive();
    }
}

// The previews: a 96-pixel thumbnail of the photo as the document shows it,
// each look applied, the alpha mask kept; a look whose model is missing
// shows the thumbnail itself.
TEST(PreviewPanels, PreviewsFollowThePhotoItsTurnAndItsTransparency)
{
    // A wide photo whose left quarter is transparent.
    QImage image = coffee(400, 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            image.setPixel(x, y, qRgba(0, 0, 0, 0));
    const QImage mask = image.createAlphaMask();
    PXEffectFrame filters;
    showPanel(filters);
    QImage inverted = mask;
    inverted.invertPixels();
    auto doc = countingDocument(image, inverted);
    ASSERT_FALSE(doc->alphaMask.isNull());
    filters.setEngineDataSource(doc);

    QList<QImage> previews;
    for (int id : {0, 9, 16}) {
        const QImage p = previewOf(filters, id);
        EXPECT_EQ(p.size(), QSize(96, 24)) << id;
        EXPECT_TRUE(p.hasAlphaChannel()) << id;
        EXPECT_EQ(qAlpha(p.pixel(5, 12)), 0) << id;
        EXPECT_EQ(qAlpha(p.pixel(90, 12)), 255) << id;
        previews << p;
    }
    // The looks differ from Original.
    EXPECT_NE(previews[0], previews[1]);
    EXPECT_NE(previews[0], previews[2]);

    // A quarter turn remakes them turned; the checked entry stays.
    clickEntry(filters, 9);
    tagTransformInfo t = doc->transform;
    t.rotation = 90;
    doc->setTransformInfo(t);
    EXPECT_EQ(previewOf(filters, 0).size(), QSize(24, 96));
    EXPECT_EQ(qAlpha(previewOf(filters, 0).pixel(12, 5)), 0);
    EXPECT_EQ(filters.entryGroup()->checkedId(), 9);
    // A crop to the opaque three quarters: the previews show that part only.
    t.rotation = 0;
    t.crop = QRect(100, 0, 300, 100);
    doc->setTransformInfo(t);
    const QImage cropped = previewOf(filters, 0);
    EXPECT_EQ(cropped.size(), QSize(96, 32));
    EXPECT_EQ(qAlpha(cropped.pixel(2, 16)), 255);
    const QImage expected = image.copy(t.crop).scaled(96, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_LE(maxDifference(cropped, expected), 40); // the same picture, by a filter of its own
}

TEST(PreviewPanels, WithoutTheModelsTheNetworkPreviewsAreTheThumbnail)
{
    const QImage image = coffee(160, 120);
    // The AI panel's networks are compiled in; the cartoon and style models
    // are not shipped.
    for (const char* name : {"PXCartoonFrame", "PXStyleFrame"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<PXPreviewListFrame> panel = makePanel(QLatin1String(name));
        showPanel(*panel);
        auto doc = countingDocument(image);
        panel->setEngineDataSource(doc);
        const QImage thumbnail =
            image.scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
        for (QAbstractButton* b : panel->entryGroup()->buttons()) {
            const QImage p = static_cast<PixmapTextButton*>(b)->pixmap().toImage();
            ASSERT_EQ(p.size(), QSize(96, 72)) << b->text().toStdString();
            EXPECT_EQ(p.convertToFormat(QImage::Format_RGB32), previewOf(*panel, 0).convertToFormat(QImage::Format_RGB32))
                << b->text().toStdString();
        }
        // Original is the photo itself, averaged down: on the mean within a
        // level or two of Qt's own smooth reduction (the two filters differ
        // only along sharp edges).
        double total = 0;
        const QImage original = previewOf(*panel, 0).convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < 72; ++y)
            for (int x = 0; x < 96; ++x)
                for (int shift : {0, 8, 16})
                    total += std::abs(int((original.pixel(x, y) >> shift) & 255) -
                                      int((thumbnail.pixel(x, y) >> shift) & 255));
        EXPECT_LE(total / (96 * 72 * 3), 2.0);
    }
}

// The networks' looks on the generated test networks: the previews show
// them, and each choice starts from the photo as it was when the panel was
// attached.
namespace {

QImage swapped(const QImage& image)
{
    return image.convertToFormat(QImage::Format_RGB32).rgbSwapped();
}

int maxDifference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size())
        return 1000;
    int worst = 0;
    for (int j = 0; j < x.height(); ++j)
        for (int i = 0; i < x.width(); ++i)
            for (int shift : {0, 8, 16})
                worst = std::max(worst, std::abs(int((x.pixel(i, j) >> shift) & 255) - int((y.pixel(i, j) >> shift) & 255)));
    return worst;
}

} // namespace

TEST(PreviewPanels, EachChoiceStartsFromThePhotoAsAttached)
{
    Editor e;
    auto* panel = new AIFrameWithNetworks;
    e.tools.replaceFrame(PXToolsFrame::AI, panel);
    e.tools.resize(300, 900);
    e.tools.show();
    const QImage image = coffee(64, 48);
    e.open(image);
    QTest::mouseClick(e.tools.selectorButton(PXToolsFrame::AI), Qt::LeftButton);
    settle();
    ASSERT_EQ(e.tools.currentFrame, int(PXToolsFrame::AI));
    EXPECT_EQ(panel->entryGroup()->checkedId(), 0);

    // Low-light recovery is the channel swap here, haze removal the inverse.
    const QImage thumbnail = previewOf(*panel, 0);
    EXPECT_LE(maxDifference(previewOf(*panel, PXAIParameters::AI_LOWLIGHT), swapped(thumbnail)), 1);
    EXPECT_LE(maxDifference(previewOf(*panel, PXAIParameters::AI_DENOISE), thumbnail), 1);
    EXPECT_GT(maxDifference(previewOf(*panel, PXAIParameters::AI_DEHAZE), thumbnail), 50);

    Results results(e.doc.get());
    clickEntry(*panel, PXAIParameters::AI_LOWLIGHT);
    ASSERT_TRUE(results.waitFor(1));
    EXPECT_EQ(results.codes[0], 0);
    EXPECT_LE(maxDifference(e.after(), swapped(image)), 1);
    EXPECT_TRUE(e.page.hasUnsavedChanges);
    EXPECT_FALSE(visibleWaitingDialog());
    // The histogram shows the result.
    QHistogramWidget reference;
    reference.setImage(results.images[0]);
    EXPECT_EQ(panel->histogram()->histogramValues(), reference.histogramValues());

    // Noise reduction (the identity) after it gives the photo as attached,
    // not the swapped result.
    clickEntry(*panel, PXAIParameters::AI_DENOISE);
    ASSERT_TRUE(results.waitFor(2));
    EXPECT_LE(maxDifference(e.after(), image), 1);

    // Switching away and back starts from the image as it now is.
    clickEntry(*panel, PXAIParameters::AI_LOWLIGHT);
    ASSERT_TRUE(results.waitFor(3));
    QTest::mouseClick(e.tools.selectorButton(PXToolsFrame::Adjusting), Qt::LeftButton);
    QTest::mouseClick(e.tools.selectorButton(PXToolsFrame::AI), Qt::LeftButton);
    settle();
    EXPECT_EQ(panel->entryGroup()->checkedId(), 0);
    EXPECT_LE(maxDifference(previewOf(*panel, 0), swapped(thumbnail)), 2);
    clickEntry(*panel, PXAIParameters::AI_LOWLIGHT);
    ASSERT_TRUE(results.waitFor(4));
    EXPECT_LE(maxDifference(e.after(), image), 1); // swapped twice
    // Original gives back the image as it was when the panel was attached,
    // not the photo as opened.
    clickEntry(*panel, PXAIParameters::AI_NONE);
    ASSERT_TRUE(results.waitFor(5));
    EXPECT_LE(maxDifference(e.after(), swapped(image)), 1);

    // Revert: Original again, previews from the photo as opened.
    e.doc->restore();
    settle();
    EXPECT_EQ(panel->entryGroup()->checkedId(), 0);
    EXPECT_LE(maxDifference(previewOf(*panel, 0), thumbnail), 1);
}

// A turn between a choice and the start of its run remakes the previews,
// which set every look in turn; the run still makes the chosen one.
TEST(PreviewPanels, ATurnBetweenChoiceAndRunKeepsTheChosenLook)
{
    struct Case
    {
        const char* panel;
        int id;
        std::pair<int, int> look;
    };
    const Case cases[] = {
        {"PXAIFrame", 1, {1, 0}},
        {"PXCartoonFrame", 6, {6, 0}},
        {"PXStyleFrame", 2, {2, 0}},
        {"PXEffectFrame", 9, {9, 0}},
        {"PXEffectFrame", 6, {6, 20}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.panel) + " " + std::to_string(k.id));
        std::unique_ptr<PXPreviewListFrame> panel = makePanel(QLatin1String(k.panel));
        showPanel(*panel);
        auto doc = countingDocument(coffee(90, 60));
        panel->setEngineDataSource(doc);
        clickEntry(*panel, k.id);
        tagTransformInfo t = doc->transform;
        t.rotation = 270;
        doc->setTransformInfo(t);
        EXPECT_EQ(runLook(*panel), k.look);
    }

    // And the run made then is the chosen look: Pencil Sketch on the photo.
    const QImage image = coffee(90, 60);
    PXEffectFrame panel;
    showPanel(panel);
    auto doc = countingDocument(image);
    panel.setEngineDataSource(doc);
    clickEntry(panel, 9);
    tagTransformInfo t = doc->transform;
    t.rotation = 90;
    doc->setTransformInfo(t);
    ASSERT_NE(doc->lastController, nullptr);
    doc->syncRun(doc->lastController);

    PXEffectEngineController reference;
    std::unique_ptr<PXBGRData> source(PXBGRData::bgrData(90, 60));
    PXMath::image2bgr(image, source.get());
    std::unique_ptr<PXBGRData> sketch(source->clone());
    tagEffectParam pencil;
    pencil.type = 9;
    reference.setEffectParam(pencil);
    ASSERT_EQ(reference.syncProcessBGR(source->data, 90, 60, source->stride, sketch->data, 90, 60, sketch->stride), 0);
    EXPECT_EQ(PXImageCompose::wrap(doc->workingImage), PXImageCompose::wrap(sketch.get()));
}

// In the editor: the waiting dialog covers the run and ignores Escape; a
// missing model is told in a toast and changes nothing.
namespace {

class SlowEffectController : public PXEffectEngineController
{
public:
    std::atomic<bool>* release = nullptr;
    int run(PXBGRData* output, const tagTransformInfo& transform) override
    {
        while (!release->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return PXEffectEngineController::run(output, transform);
    }
};

class SlowEffectFrame : public PXEffectFrame
{
public:
    std::atomic<bool> release{false};

protected:
    std::shared_ptr<PXBaseEngineController> createController() const override
    {
        auto c = std::make_shared<SlowEffectController>();
        c->release = const_cast<std::atomic<bool>*>(&release);
        return c;
    }
};

} // namespace

TEST(PreviewPanels, TheWaitingDialogCoversTheRunAndIgnoresEscape)
{
    Editor e;
    auto* panel = new SlowEffectFrame;
    e.tools.replaceFrame(PXToolsFrame::Effect, panel);
    e.tools.resize(300, 900);
    e.tools.show();
    const QImage image = coffee(80, 60);
    e.open(image);
    QTest::mouseClick(e.tools.selectorButton(PXToolsFrame::Effect), Qt::LeftButton);
    settle();

    bool wasShown = false, survivedEscape = false, modal = false;
    pxtest::whenShown<QWaitingDialog>([&](QWaitingDialog* dialog) {
        wasShown = true;
        modal = dialog->isModal() && QApplication::activeModalWidget() == dialog;
        QTest::keyClick(dialog, Qt::Key_Escape);
        QCoreApplication::processEvents();
        survivedEscape = dialog->isVisible();
        panel->release = true;
    });
    Results results(e.doc.get());
    clickEntry(*panel, 9);
    ASSERT_TRUE(results.waitFor(1));
    EXPECT_TRUE(wasShown);
    EXPECT_TRUE(modal);
    EXPECT_TRUE(survivedEscape);
    EXPECT_FALSE(visibleWaitingDialog());
    EXPECT_EQ(results.codes[0], 0);
    EXPECT_TRUE(e.page.hasUnsavedChanges);

    // Original brings the photo back.
    clickEntry(*panel, 0);
    ASSERT_TRUE(results.waitFor(2));
    EXPECT_TRUE(samePixels(e.after(), image));
}

// A run's start that reaches the panel only after it let the document go
// opens no dialog, since the run's end will not reach it.
TEST(PreviewPanels, AStartReportedAfterDetachingOpensNoDialog)
{
    PXEffectFrame panel;
    showPanel(panel);
    auto doc = countingDocument(coffee(40, 30));
    panel.setEngineDataSource(doc);
    // Whatever dialog shows is closed after a while, so a fault cannot hang
    // the test in the dialog's loop.
    bool shown = false;
    QTimer::singleShot(100, [&shown]() {
        if (QWaitingDialog* dialog = pxtest::visibleTopLevel<QWaitingDialog>()) {
            shown = true;
            dialog->close();
        }
    });
    Q_EMIT doc->runBegan(); // queued to the panel
    panel.deactive();
    QTest::qWait(200);
    EXPECT_FALSE(shown);
    EXPECT_FALSE(visibleWaitingDialog());

    // Attached, the same report opens the dialog, and the run's end closes it.
    panel.setEngineDataSource(doc);
    PXEngineDataSource* source = doc.get();
    QTimer::singleShot(100, [&shown, source]() {
        shown = pxtest::visibleTopLevel<QWaitingDialog>() != nullptr;
        Q_EMIT source->runFinished(QImage(), PX_ERR_FAILED);
    });
    Q_EMIT doc->runBegan();
    QTest::qWait(200);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(visibleWaitingDialog());
}

TEST(PreviewPanels, AMissingModelIsToldAndChangesNothing)
{
    Editor e;
    e.tools.resize(300, 900);
    e.tools.show();
    const QImage image = coffee(80, 60);
    e.open(image);
    QTest::mouseClick(e.tools.selectorButton(PXToolsFrame::Style), Qt::LeftButton);
    settle();
    auto* panel = qobject_cast<PXStyleFrame*>(e.tools.frame(PXToolsFrame::Style));
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(e.tools.currentFrame, int(PXToolsFrame::Style));
    const QList<double> histogram = panel->histogram()->histogramValues();
    ASSERT_FALSE(histogram.isEmpty());

    Results results(e.doc.get());
    clickEntry(*panel, PXStyleMonet);
    ASSERT_TRUE(results.waitFor(1));
    EXPECT_EQ(results.codes[0], PX_ERR_MODEL_MISSING);
    EXPECT_EQ(hostiletest::toastTexts(e.page), QStringList{"This tool's model is not installed."});
    EXPECT_TRUE(samePixels(e.after(), image));
    EXPECT_FALSE(e.page.hasUnsavedChanges);
    EXPECT_EQ(panel->histogram()->histogramValues(), histogram);
    EXPECT_FALSE(visibleWaitingDialog());
}

// The tools frame makes the four panels in their slots.
TEST(PreviewPanels, TheToolsFrameHoldsThePanels)
{
    PXToolsFrame tools;
    EXPECT_NE(qobject_cast<PXEffectFrame*>(tools.frame(PXToolsFrame::Effect)), nullptr);
    EXPECT_NE(qobject_cast<PXStyleFrame*>(tools.frame(PXToolsFrame::Style)), nullptr);
    EXPECT_NE(qobject_cast<PXAIFrame*>(tools.frame(PXToolsFrame::AI)), nullptr);
    EXPECT_NE(qobject_cast<PXCartoonFrame*>(tools.frame(PXToolsFrame::Cartoon)), nullptr);
}
