#pragma once

// The slim-face drivers: they turn the model's strengths into row
// amplitudes and run the row warps from the region's horizontal centre line
// down (each row also warps its mirror above the line), in place or from a
// source into a destination. The packed and planar drivers report progress;
// the semi-planar one, in the reduced size mode, shares 16 strips among
// four worker threads.

#include "face/reshape/FPReshape.h"
#include "face/track/BTThread.h"

#include <cstddef>
#include <cstdint>

// Progress: called as (value, 0, data); non-zero stops the driver with 6.
// The range packs the first value in its low 16 bits, the last in its high.
typedef int32_t (*FPSlimProgress)(int32_t value, int32_t reserved, void* data);

// ampX, ampY of an orientation: 1 or 4: strengthX and
// ((strengthY * invStepY) >> 15, in 32 bits) >> 5; 2 or 3 the other way.
void FPSlimAmplitudes(const FPDistortModel* model, int32_t orientation, int32_t* ampX, int32_t* ampY);

// 0x501 (byte order 0) and 0x506 (1). 0, or 6 when progress stopped it.
long FPDistortSlimface_YUVChunky(const FPDistortModel* model, uint8_t* src, int32_t width, int32_t height,
                                 int32_t srcPitch, uint8_t* dst, int32_t dstPitch, int32_t orientation,
                                 int32_t byteOrder, FPSlimProgress progress, void* progressData,
                                 int32_t progressRange);
// 0x601, 0x603, 0x605. 0, or 6 when progress stopped it.
long FPDistortSlimface_YUVPlanar(const FPDistortModel* model, uint8_t* srcY, int32_t srcYPitch, uint8_t* srcU,
                                 uint8_t* srcV, int32_t srcCPitch, int32_t width, int32_t height, uint32_t format,
                                 uint8_t* dstY, int32_t dstYPitch, uint8_t* dstU, uint8_t* dstV, int32_t dstCPitch,
                                 int32_t orientation, FPSlimProgress progress, void* progressData,
                                 int32_t progressRange);
// 0x801, 0x802, 0x803; size mode 1 runs on the workers. 0, or 4 when the
// private copy cannot be allocated (nothing written).
long FPDistortSlimface_YUV_LP(const FPDistortModel* model, uint8_t* srcY, int32_t srcYPitch, uint8_t* srcC,
                              int32_t srcCPitch, int32_t width, int32_t height, uint32_t format, uint8_t* dstY,
                              int32_t dstYPitch, uint8_t* dstC, int32_t dstCPitch, int32_t orientation,
                              int32_t sizeMode);

// Rows [firstRow, endRow) with y advancing by stepY from yFirst, columns
// [firstColumn, endColumn) from xFirst; a null write plane means in place.
void FPProcessRows_YUV_LP_Slimface(const uint8_t* readY, int32_t readYPitch, const uint8_t* readC,
                                   int32_t readCPitch, uint8_t* writeY, int32_t writeYPitch, uint8_t* writeC,
                                   int32_t writeCPitch, int32_t width, int32_t height, uint32_t format,
                                   int32_t video, int32_t orientation, int32_t firstRow, int32_t endRow,
                                   int32_t yFirst, int32_t ampY, int32_t stepY, int32_t invStepY,
                                   int32_t firstColumn, int32_t endColumn, int32_t xFirst, int32_t ampX,
                                   int32_t stepX, int32_t invStepX);

// One worker's record; all four share the counter and the event.
struct FPSlimStripJob
{
    int32_t threadIndex;
    int32_t stripCount;  // 16
    int32_t stripSize;   // rows or columns per strip, even
    int32_t* counter;    // the next strip, guarded by the event
    BTEvent** event;
    const uint8_t* readY;
    int32_t readYPitch;
    const uint8_t* readC;
    int32_t readCPitch;
    uint8_t* writeY;
    int32_t writeYPitch;
    uint8_t* writeC;
    int32_t writeCPitch;
    int32_t width, height;
    int32_t format;
    int32_t video;  // 1
    int32_t orientation;
    int32_t firstRow;  // H >> 1
    int32_t yFirst;    // stepY
    int32_t ampY, stepY, invStepY;
    int32_t firstColumn;  // W >> 1
    int32_t xFirst;       // stepX
    int32_t ampX, stepX, invStepX;
};

// The worker body: takes strips from the counter under the event until all
// 16 are taken; returns 0.
void* thread_slim_face(void* job);

// What the semi-planar driver takes from the platform. Tests replace them
// to provoke the failures the driver must survive; the defaults are the
// heap and the face library's thread layer.
struct FPSlimServices
{
    void* (*allocate)(size_t bytes);
    BTEvent* (*eventCreate)(void* attribute);
    pthread_t* (*threadCreate)(BTThreadFunc func, void* arg);
};
FPSlimServices& FPSlimServicesInUse();
void FPSlimServicesReset();
