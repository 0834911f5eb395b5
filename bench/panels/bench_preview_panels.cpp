// The time a user waits when the AI, AI Cartoonization, AI Style Transfer
// or Filters panel opens on a 12-megapixel photo (4000 x 3000): the panel
// copies the photo into its controller, the Filters panel looks for faces,
// and every entry's preview is computed on the GUI thread, so the whole
// attach is the wait.
//
// Reference (floor): what any panel of this kind must do before its first
// preview, timed in the same iteration: the controller's copy of the photo
// (openEngine) and the 96-pixel thumbnail of it. Counters: attach_ms,
// floor_ms, attach_over_floor, and previews_ms, the previews alone (as a
// turn of the photo remakes them).
//
// The trained networks are not installed, so the AI and style previews end
// at their missing model ("missing models"); the "test networks" runs put a
// generated network (scripts/gen_test_networks.py: a 3x3 convolution, the
// identity graph for the TensorFlow cartoon) in place of every model, which
// shows what loading and running a network per preview costs the wait
// (without the decryption of sealed files).
#include "panels/PXAIFrame.h"
#include "panels/PXCartoonFrame.h"
#include "panels/PXEffectFrame.h"
#include "panels/PXStyleFrame.h"
#include "pipeline/PXEngineDataSource.h"
#include "testsupport/network_test_util.h"

#include <benchmark/benchmark.h>

#include <QButtonGroup>
#include <QFile>
#include <QImage>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

std::shared_ptr<PXEngineDataSource> document12MP()
{
    static const QImage photo = [] {
        QImage small(QStringLiteral(PX_SOURCE_DIR "/tests/data/coffee.png"));
        if (small.isNull())
            throw std::runtime_error("tests/data/coffee.png is missing");
        return small.scaled(4000, 3000, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_ARGB32);
    }();
    auto doc = std::make_shared<PXEngineDataSource>();
    doc->resetImage(QStringLiteral("/tmp/bench-preview-12mp.png"), photo, QImage());
    return doc;
}

// The bytes of a generated network for any model a controller asks for.
QByteArray generatedNetwork(const QString& path)
{
    const char* name = path.endsWith(QLatin1String(".pb")) ? "identity.pb" : "conv3x3.onnx";
    QFile file(QString::fromStdString(testNetworkPath(name)));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("the generated networks are missing: build testsupport_network_models");
    return file.readAll();
}

template <class Controller>
class WithGeneratedNetworks : public Controller
{
public:
    QByteArray loadModel(QString path, bool) override { return generatedNetwork(path); }
};

class AIPanelWithNetworks : public PXAIFrame
{
protected:
    std::shared_ptr<PXBaseEngineController> createController() const override
    {
        return std::make_shared<WithGeneratedNetworks<PXAIEngineController>>();
    }
};

template <class Panel>
class StylePanelWithNetworks : public Panel
{
protected:
    std::shared_ptr<PXBaseEngineController> createController() const override
    {
        return std::make_shared<WithGeneratedNetworks<PXStylizeEngineController>>();
    }
};

template <class Panel>
void BM_OpenPanel(benchmark::State& state)
{
    auto doc = document12MP();
    Panel panel;
    double attach = 0, floor = 0, previews = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        panel.setEngineDataSource(doc);
        panel.activate();
        const auto t1 = Clock::now();
        // The previews alone, as a turn of the photo remakes them.
        panel.updateEffects();
        const auto t1b = Clock::now();
        panel.deactive();

        const auto t2 = Clock::now();
        {
            PXCropEngineController copy;
            copy.openEngine(doc->workingImage, QImage(doc->alphaMask));
            const QImage thumbnail = PXBaseEngineController::thumbnail(copy.imageData(), QSize(96, 96), doc->transform);
            benchmark::DoNotOptimize(thumbnail.constBits());
        }
        const auto t3 = Clock::now();
        attach += ms(t0, t1);
        previews += ms(t1, t1b);
        floor += ms(t2, t3);
        state.SetIterationTime(ms(t0, t1) / 1000.0);
    }
    const double n = double(state.iterations());
    state.counters["attach_ms"] = attach / n;
    state.counters["floor_ms"] = floor / n;
    state.counters["previews_ms"] = previews / n;
    state.counters["attach_over_floor"] = attach / floor;
    state.counters["previews"] = double(panel.entryGroup()->buttons().size());
}

BENCHMARK_TEMPLATE(BM_OpenPanel, PXEffectFrame)->Name("OpenFilters")->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_OpenPanel, PXAIFrame)->Name("OpenAI/missing models")->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_OpenPanel, PXCartoonFrame)->Name("OpenCartoon/missing models")->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_OpenPanel, PXStyleFrame)->Name("OpenStyle/missing models")->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_OpenPanel, AIPanelWithNetworks)->Name("OpenAI/test networks")->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_OpenPanel, StylePanelWithNetworks<PXCartoonFrame>)->Name("OpenCartoon/test networks")->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_OpenPanel, StylePanelWithNetworks<PXStyleFrame>)->Name("OpenStyle/test networks")->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
