/*
 * Runs the slimming warp over YUV images by calling row functions for the rows from height >> 1 to
 * height - 2. The packed and planar drivers go row by row, report progress and stop when the
 * callback asks. The driver for interleaved chroma makes one pass or, for sizeMode 1, cuts the
 * region into 16 strips that up to four workers claim from a shared counter guarded by an event.
 * In that mode an in-place call reads from a temporary copy, so no strip reads what another has
 * changed. The orientation decides whether strips are rows or columns and how the strengths are
 * scaled.
 */
#include "face/reshape/FPSlimDrivers.h"

#include "face/reshape/FPSlimRows.h"

#include <cstdlib>

namespace {

// The image copy is released with std::free, so a substitute for allocate must return memory that
// std::free accepts.
FPSlimServices defaultServices() { return {&std::malloc, &BTEventCreate, &BTThreadCreate}; }

// Shared by all callers and not locked, so entries should be swapped only while no driver runs.
FPSlimServices g_services = defaultServices();

bool uprightAxis(int32_t orientation) { return orientation == 1 || orientation == 4; }

// The progress countdown of the packed and planar drivers: every H >> 4
// rows the callback gets first + (2i - H)(last - first) / H.
class Progress
{
public:
    // range packs two 16-bit values, first in the low half and last in the high half.
    Progress(FPSlimProgress cb, void* data, int32_t range, int32_t height)
        : cb_(cb), data_(data), first_(range & 0xFFFF), last_((range >> 16) & 0xFFFF), height_(height),
          countdown_(height >> 4)
    {
    }
    // False when the callback asks to stop.
    bool rowDone(int32_t i)
    {
        // With height 160 and a range from 0 to 100 the first report comes after ten rows, at i =
        // 89: 18 * 100 / 160 gives 11. Under 16 rows the countdown starts at 0 and goes negative,
        // so nothing is reported.
        if (--countdown_ != 0)
            return true;
        countdown_ = height_ >> 4;
        if (!cb_)
            return true;
        const int64_t a = int64_t(2 * i - height_) * (last_ - first_);
        return cb_(int32_t(first_ + a / height_), 0, data_) == 0;
    }

private:
    FPSlimProgress cb_;
    void* data_;
    int32_t first_, last_, height_, countdown_;
};

void runStrip(const FPSlimStripJob* j, int32_t b)
{
    const bool rows = uprightAxis(j->orientation);
    const int32_t first = rows ? j->firstRow : j->firstColumn;
    const int32_t start = first + b * j->stripSize;
    // The last strip also takes the remainder of the division. For height 480 stripSize is 14:
    // strips 0 to 14 cover rows 240 to 449 and strip 15 rows 450 to 478. A stripSize of 0 leaves
    // all the work to the last strip.
    const int32_t end = (b == j->stripCount - 1) ? (rows ? j->height - 1 : j->width - 1) : start + j->stripSize;
    if (rows) {
        // The position of the strip's first row is derived from b, so it equals what one
        // continuous pass would have reached there.
        FPProcessRows_YUV_LP_Slimface(j->readY, j->readYPitch, j->readC, j->readCPitch, j->writeY, j->writeYPitch,
                                      j->writeC, j->writeCPitch, j->width, j->height, uint32_t(j->format), j->video,
                                      j->orientation, start, end,
                                      int32_t(j->yFirst + int64_t(b) * j->stripSize * j->stepY), j->ampY,
                                      j->stepY, j->invStepY, j->width >> 1, j->width - 1, j->stepX, j->ampX,
                                      j->stepX, j->invStepX);
    } else {
        FPProcessRows_YUV_LP_Slimface(j->readY, j->readYPitch, j->readC, j->readCPitch, j->writeY, j->writeYPitch,
                                      j->writeC, j->writeCPitch, j->width, j->height, uint32_t(j->format), j->video,
                                      j->orientation, j->height >> 1, j->height - 1, j->stepY, j->ampY, j->stepY,
                                      j->invStepY, start, end,
                                      int32_t(j->xFirst + int64_t(b) * j->stripSize * j->stepX), j->ampX,
                                      j->stepX, j->invStepX);
    }
}

} // namespace

FPSlimServices& FPSlimServicesInUse() { return g_services; }

void FPSlimServicesReset() { g_services = defaultServices(); }

// One strength is used as it is; the other is multiplied by its inverse step and loses 20 bits, 15
// of them in 64-bit arithmetic. For strengthY = 1000 and invStepY = 65536 this gives 2000 and then
// 62. The model is not tested here, so callers must do that first.
void FPSlimAmplitudes(const FPDistortModel* m, int32_t orientation, int32_t* ampX, int32_t* ampY)
{
    if (uprightAxis(orientation)) {
        *ampX = m->strengthX;
        *ampY = int32_t((int64_t(m->strengthY) * m->invStepY) >> 15) >> 5;
    } else {
        *ampX = int32_t((int64_t(m->strengthX) * m->invStepX) >> 15) >> 5;
        *ampY = m->strengthY;
    }
}

long FPDistortSlimface_YUVChunky(const FPDistortModel* model, uint8_t* src, int32_t width, int32_t height,
                                 int32_t srcPitch, uint8_t* dst, int32_t dstPitch, int32_t orientation,
                                 int32_t byteOrder, FPSlimProgress progress, void* progressData,
                                 int32_t progressRange)
{
    if (!model || !src)
        return 2;
    int32_t ampX, ampY;
    FPSlimAmplitudes(model, orientation, &ampX, &ampY);
    // Heights of 2 or less have no row in the range, which counts as success.
    if ((height >> 1) >= height - 1)
        return 0;
    uint8_t* out = dst ? dst : src;
    const int32_t outPitch = dst ? dstPitch : srcPitch;
    Progress p(progress, progressData, progressRange, height);
    // The middle row sits at one stepY, not at 0, and row i at (i - (height >> 1) + 1) * stepY.
    int32_t y = model->stepY;
    for (int32_t i = height >> 1; i <= height - 2; ++i, y += model->stepY) {
        FPProcessOneRow_YUVChunky_Slimface(src + int64_t(i) * srcPitch, out + int64_t(i) * outPitch, width, height,
                                           srcPitch, model->stepX, model->invStepX, ampX, i, y, model->stepY,
                                           model->invStepY, ampY, outPitch, orientation, byteOrder);
        // Rows finished before a stop remain written.
        if (!p.rowDone(i))
            return 6;
    }
    return 0;
}

long FPDistortSlimface_YUVPlanar(const FPDistortModel* model, uint8_t* srcY, int32_t srcYPitch, uint8_t* srcU,
                                 uint8_t* srcV, int32_t srcCPitch, int32_t width, int32_t height, uint32_t format,
                                 uint8_t* dstY, int32_t dstYPitch, uint8_t* dstU, uint8_t* dstV, int32_t dstCPitch,
                                 int32_t orientation, FPSlimProgress progress, void* progressData,
                                 int32_t progressRange)
{
    if (!model || !srcY || !srcU || !srcV || (dstY && (!dstU || !dstV)))
        return 2;
    int32_t ampX, ampY;
    FPSlimAmplitudes(model, orientation, &ampX, &ampY);
    if ((height >> 1) >= height - 1)
        return 0;
    // Without dstY the other destination pointers and pitches are ignored as well.
    if (!dstY) {
        dstY = srcY;
        dstU = srcU;
        dstV = srcV;
        dstYPitch = srcYPitch;
        dstCPitch = srcCPitch;
    }
    const bool fullChroma = format == IMG_FMT_YUV422P;
    Progress p(progress, progressData, progressRange, height);
    int32_t y = model->stepY;
    for (int32_t i = height >> 1; i <= height - 2; ++i, y += model->stepY) {
        // Outside the 4:2:2 format two luma rows share a chroma row: luma row 241 uses chroma row
        // 120 instead of 241.
        const int64_t ci = fullChroma ? i : (i >> 1);
        FPProcessOneRow_YUVPlanar_Slimface(srcY + int64_t(i) * srcYPitch, srcYPitch, srcU + ci * srcCPitch,
                                           srcV + ci * srcCPitch, srcCPitch, dstY + int64_t(i) * dstYPitch,
                                           dstYPitch, dstU + ci * dstCPitch, dstV + ci * dstCPitch, dstCPitch,
                                           width, height, format, model->stepX, model->invStepX, ampX, i, y,
                                           model->stepY, model->invStepY, ampY, orientation);
        if (!p.rowDone(i))
            return 6;
    }
    return 0;
}

void FPProcessRows_YUV_LP_Slimface(const uint8_t* readY, int32_t readYPitch, const uint8_t* readC,
                                   int32_t readCPitch, uint8_t* writeY, int32_t writeYPitch, uint8_t* writeC,
                                   int32_t writeCPitch, int32_t width, int32_t height, uint32_t format,
                                   int32_t video, int32_t orientation, int32_t firstRow, int32_t endRow,
                                   int32_t yFirst, int32_t ampY, int32_t stepY, int32_t invStepY,
                                   int32_t firstColumn, int32_t endColumn, int32_t xFirst, int32_t ampX,
                                   int32_t stepX, int32_t invStepX)
{
    if (!readY || !readC)
        return;
    // Working in place writes through the planes passed as const, so their memory must be
    // writable.
    if (!writeY) {
        writeY = const_cast<uint8_t*>(readY);
        writeC = const_cast<uint8_t*>(readC);
        writeYPitch = readYPitch;
        writeCPitch = readCPitch;
    }
    const bool fullChroma = format == IMG_FMT_YUV422LP;
    for (int32_t i = firstRow; i < endRow; ++i) {
        const int32_t y = int32_t(yFirst + int64_t(i - firstRow) * stepY);
        const int64_t ci = fullChroma ? i : (i >> 1);
        FPProcessOneRow_YUV_LP_Slimface(readY + int64_t(i) * readYPitch, readYPitch, readC + ci * readCPitch,
                                        readCPitch, writeY + int64_t(i) * writeYPitch, writeYPitch,
                                        writeC + ci * writeCPitch, writeCPitch, width, height, format, firstColumn,
                                        endColumn, xFirst, stepX, invStepX, ampX, i, y, stepY, invStepY, ampY,
                                        orientation, video);
    }
}

// Worker loop, also run directly by the driver. Strips are claimed one at a time instead of being
// assigned, so all of them get done whatever number of workers started.
void* thread_slim_face(void* arg)
{
    FPSlimStripJob* job = static_cast<FPSlimStripJob*>(arg);
    BTEvent* event = *job->event;
    for (;;) {
        // The wait and the signal form the lock around counter, which holds only if each signal
        // lets a single waiter through.
        BTEventWait(event, -1);
        const int32_t b = *job->counter;
        if (b >= job->stripCount)
            break;
        *job->counter = b + 1;
        // Signalled before the strip runs, so that others can claim and process theirs meanwhile.
        BTEventSignal(event);
        runStrip(job, b);
    }
    // Lets the next waiter find the counter exhausted.
    BTEventSignal(event);
    return nullptr;
}

long FPDistortSlimface_YUV_LP(const FPDistortModel* model, uint8_t* srcY, int32_t srcYPitch, uint8_t* srcC,
                              int32_t srcCPitch, int32_t width, int32_t height, uint32_t format, uint8_t* dstY,
                              int32_t dstYPitch, uint8_t* dstC, int32_t dstCPitch, int32_t orientation,
                              int32_t sizeMode)
{
    if (!model || !srcY || !srcC || (dstY && !dstC))
        return 2;
    if (format != IMG_FMT_NV12 && format != IMG_FMT_NV21 && format != IMG_FMT_YUV422LP)
        return 3;
    int32_t ampX, ampY;
    FPSlimAmplitudes(model, orientation, &ampX, &ampY);
    // Images that are too small and unknown orientations return success with the pixels untouched.
    if (width < 3 || height < 3 || orientation < 1 || orientation > 4)
        return 0;
    if (dstY == srcY && dstC == srcC)
        dstY = dstC = nullptr;   // the same planes: in place

    // Only sizeMode 1 is split into strips; other values run here in one pass and travel on as the
    // video argument.
    if (sizeMode != 1) {
        FPProcessRows_YUV_LP_Slimface(srcY, srcYPitch, srcC, srcCPitch, dstY, dstYPitch, dstC, dstCPitch, width,
                                      height, format, sizeMode, orientation, height >> 1, height - 1, model->stepY,
                                      ampY, model->stepY, model->invStepY, width >> 1, width - 1, model->stepX, ampX,
                                      model->stepX, model->invStepX);
        return 0;
    }

    // The even size gives all strips the parity of the first row or column, so a pair sharing
    // chroma is not split when that start is even.
    const int32_t size = uprightAxis(orientation) ? ((height - (height >> 1)) / 16) & ~1
                                                  : ((width - (width >> 1)) / 16) & ~1;
    FPSlimServices& services = FPSlimServicesInUse();
    FPSlimStripJob base{};
    uint8_t* copy = nullptr;
    if (!dstY) {
        // The workers read an untouched copy and write the caller's planes.
        const int64_t pitch = (int64_t(width) + 3) & ~int64_t(3);
        const int64_t chromaRows = format == IMG_FMT_YUV422LP ? height : height / 2;
        // Luma and chroma share one block, with chroma starting at pitch * height. A failure here
        // returns before any pixel has been written.
        copy = static_cast<uint8_t*>(services.allocate(size_t(pitch * (height + chromaRows))));
        if (!copy)
            return 4;
        ftMemCopy2D(copy, pitch, srcY, srcYPitch, width, height);
        ftMemCopy2D(copy + pitch * height, pitch, srcC, srcCPitch, width, chromaRows);
        base.readY = copy;
        base.readYPitch = int32_t(pitch);
        base.readC = copy + pitch * height;
        base.readCPitch = int32_t(pitch);
        base.writeY = srcY;
        base.writeYPitch = srcYPitch;
        base.writeC = srcC;
        base.writeCPitch = srcCPitch;
    } else {
        base.readY = srcY;
        base.readYPitch = srcYPitch;
        base.readC = srcC;
        base.readCPitch = srcCPitch;
        base.writeY = dstY;
        base.writeYPitch = dstYPitch;
        base.writeC = dstC;
        base.writeCPitch = dstCPitch;
    }
    int32_t counter = 0;
    BTEvent* event = services.eventCreate(nullptr);
    base.stripCount = 16;
    base.stripSize = size;
    // The jobs are copies of base, so these two pointers are what makes all workers share one
    // counter and one event.
    base.counter = &counter;
    base.event = &event;
    base.width = width;
    base.height = height;
    base.format = int32_t(format);
    base.video = 1;
    base.orientation = orientation;
    base.firstRow = height >> 1;
    base.yFirst = model->stepY;
    base.ampY = ampY;
    base.stepY = model->stepY;
    base.invStepY = model->invStepY;
    base.firstColumn = width >> 1;
    base.xFirst = model->stepX;
    base.ampX = ampX;
    base.stepX = model->stepX;
    base.invStepX = model->invStepX;

    if (!event) {
        // Without the event the counter has no lock: the strips run here.
        for (int32_t b = 0; b < base.stripCount; ++b)
            runStrip(&base, b);
    } else {
        FPSlimStripJob jobs[4];
        pthread_t* threads[4] = {};
        int started = 0;
        // This first signal makes the lock available; after that the workers pass it on.
        BTEventSignal(event);
        for (int t = 0; t < 4; ++t) {
            jobs[t] = base;
            jobs[t].threadIndex = t;
            threads[t] = services.threadCreate(&thread_slim_face, &jobs[t]);
            started += threads[t] != nullptr;
        }
        // No worker at all: this thread takes every strip itself.
        if (started == 0)
            thread_slim_face(&jobs[0]);
        // The jobs, the counter and the copy belong to this call, so each worker must have ended
        // before they go away.
        for (int t = 0; t < 4; ++t)
            if (threads[t])
                BTThreadDestory(threads[t]);
        // The last worker to leave its loop signalled once more, and this takes that signal before
        // the event is destroyed.
        BTEventWait(event, -1);
        BTEventDestroy(event);
    }
    std::free(copy);
    return 0;
}
