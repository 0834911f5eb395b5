#pragma once

// What the preview-list panel tests share: clicking an entry as a user
// does, the test photo, the run results as the GUI thread receives them,
// and an AI panel whose controller finds the generated test networks for
// the functions it is given (the others stay not installed).

#include "app/editor_test_util.h"
#include "panels/PXAIFrame.h"
#include "panels/PXPreviewListFrame.h"
#include "pipeline/PXAIEngineController.h"
#include "pipeline/PXEngineDataSource.h"
#include "testsupport/network_test_util.h"
#include "widgets/PixmapButton.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

namespace previewtest {

inline QImage coffee(int w, int h)
{
    QImage image(QStringLiteral(PX_TEST_DATA_DIR "/coffee.png"));
    EXPECT_FALSE(image.isNull());
    return image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_ARGB32);
}

// Scrolls an entry into view and clicks it as a user does.
inline void clickEntry(PXPreviewListFrame& panel, int id)
{
    PixmapTextButton* button = panel.entryButton(id);
    ASSERT_NE(button, nullptr) << id;
    auto* area = panel.findChild<QScrollArea*>(QStringLiteral("scrollArea"));
    ASSERT_NE(area, nullptr);
    area->ensureWidgetVisible(button, 0, 0);
    QCoreApplication::processEvents();
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    QCoreApplication::processEvents();
}

// Results as the GUI thread receives them, after the panel and the page.
struct Results
{
    explicit Results(PXEngineDataSource* doc)
    {
        QObject::connect(doc, &PXEngineDataSource::runFinished, &context,
                         [this](QImage image, int code) {
                             images.push_back(image);
                             codes.push_back(code);
                         },
                         Qt::QueuedConnection);
    }
    bool waitFor(size_t count)
    {
        QElapsedTimer t;
        t.start();
        while (images.size() < count && t.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        editortest::settle();
        return images.size() >= count;
    }
    QObject context;
    std::vector<QImage> images;
    std::vector<int> codes;
};

// The AI functions on generated test networks: low-light recovery swaps red
// and blue, haze removal inverts, noise reduction changes nothing.
class AIWithNetworks : public PXAIEngineController
{
public:
    explicit AIWithNetworks(std::set<int> installed) : m_installed(std::move(installed)) {}

    QByteArray loadModel(QString path, bool sealed) override
    {
        static const std::map<int, const char*> files = {
            {PXAIParameters::AI_LOWLIGHT, "swap.onnx"},
            {PXAIParameters::AI_DEHAZE, "invert_unit.onnx"},
            {PXAIParameters::AI_DENOISE, "identity.onnx"},
        };
        for (const auto& [function, name] : files) {
            if (path != modelResource(PXAIParameters::enAIFunction(function)))
                continue;
            if (!m_installed.count(function))
                return QByteArray();
            QFile file(QString::fromStdString(testNetworkPath(name)));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }
        return PXAIEngineController::loadModel(path, sealed);
    }

private:
    std::set<int> m_installed;
};

class AIFrameWithNetworks : public PXAIFrame
{
public:
    explicit AIFrameWithNetworks(std::set<int> installed = {PXAIParameters::AI_LOWLIGHT, PXAIParameters::AI_DEHAZE,
                                                            PXAIParameters::AI_DENOISE})
        : m_installed(std::move(installed))
    {
    }

protected:
    std::shared_ptr<PXBaseEngineController> createController() const override
    {
        return std::make_shared<AIWithNetworks>(m_installed);
    }

private:
    std::set<int> m_installed;
};

} // namespace previewtest
