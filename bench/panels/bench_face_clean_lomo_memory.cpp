// Peak memory of an editing session at camera resolution: a 24-megapixel
// portrait (grace_hopper.jpg scaled to 4524 x 5304) opened as a document,
// one Face Clean Skin Soften change, then the Lomo filter, each result
// arriving on the GUI thread as in the editor. Prints the process's peak
// resident memory beside the photo's own bytes (24 bits a pixel), their
// ratio and the aim (at most 8 times the photo).
#include "panels/PXFaceFrame.h"
#include "pipeline/PXEffectEngineController.h"
#include "pipeline/PXEngineDataSource.h"
#include "widgets/QSliderWidget.h"

#include <QApplication>
#include <QImage>

#include <sys/resource.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kW = 4524, kH = 5304;   // 24 megapixels at the portrait's own aspect

long peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;   // kilobytes on Linux
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                       : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    auto doc = std::make_shared<PXEngineDataSource>();
    {
        const QImage photo = QImage(QStringLiteral(PX_TEST_DATA_DIR "/grace_hopper.jpg"))
                                 .scaled(kW, kH, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                 .convertToFormat(QImage::Format_RGB888);
        doc->resetImage(QStringLiteral("/tmp/bench-24mp-portrait.jpg"), photo, QImage());
        doc->waitForFaces();
    }
    const long opened = peakMiB();
    QImage shown;   // the after view's image
    int finished = 0, failures = 0;
    QObject context;
    QObject::connect(doc.get(), &PXEngineDataSource::runFinished, &context, [&](QImage image, int code) {
        ++finished;
        failures += code != 0;
        if (code == 0)
            shown = image;
    });
    auto waitFor = [&](int count) {
        while (finished < count)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };

    {
        PXFaceFrame panel;
        panel.setEngineDataSource(doc);
        auto* soften = panel.findChild<QSliderWidget*>(QStringLiteral("skinSoftenWidget"));
        if (!soften || doc->faces.empty()) {
            std::printf("no Skin Soften slider or no face found\n");
            return 1;
        }
        soften->setValue(80);
        Q_EMIT soften->propertyValueChanged(soften->propertyName, 80);
        waitFor(1);
        panel.deactive();
    }
    const long afterFaceClean = peakMiB();

    auto lomo = std::make_shared<PXEffectEngineController>();
    {
        // As the Filters panel opens its controller.
        std::unique_ptr<PXBGRData> snapshot(doc->workingSnapshot());
        lomo->openEngine(snapshot.get(), doc->alphaMask);
    }
    tagEffectParam param;
    param.type = 1;
    lomo->setEffectParam(param);
    doc->asyncRun(lomo);
    waitFor(2);
    const long peak = peakMiB();

    const double photoMiB = double(kW) * kH * 3 / (1024.0 * 1024.0);
    std::printf("Open, Face Clean, then Lomo at %d x %d: peak %ld MiB (opened %ld, after Face Clean %ld) vs the "
                "photo's %.1f MiB: ratio %.1f (aim 8)%s\n",
                kW, kH, peak, opened, afterFaceClean, photoMiB, peak / photoMiB,
                failures ? ", a run failed" : "");
    return failures ? 1 : 0;
}
