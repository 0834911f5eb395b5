#pragma once

// The detector's multi-scale search: from the largest scale down in steps
// of 1/1.2 the working image is downscaled, its integral and granule
// levels are built, and 16 sparse cascades (10 of them again on the
// contrast-compressed second image) scan the candidate windows in up to
// three rotations on the worker pool. Full scales scan every candidate and
// carry promising windows to the next scale; the scales in between only
// re-examine the carried windows. Passed windows become detections, which
// are grouped, verified and accepted into the face list (AFDGroup); a
// final pass groups and verifies what is left.

#include "face/detect/AFDGroup.h"
#include "face/detect/AFDSparse.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

constexpr int FD_SCAN_ITEMS = 26;
constexpr int FD_WINDOW_LISTS = 31;

struct FDScanItem
{
    void* memContext;
    AFDFaceList* faces;
    FDSparseCascade* cascade;
    FDWindow* windows;       // the candidate list
    int32_t rotation;
    int32_t windowCount;
    FDSeq* output;           // the item's detections
    AFDDetectorState* state;
    int32_t minGap;          // always 2
    int32_t item;
    AFDFaceResult* result;   // not read
    // The first pass's results evaluated ahead, one per candidate window
    // (FD_FIRST_UNKNOWN where none was, within the runs), or null; and the
    // runs the list was cut into ahead, in order, each with the rest of the
    // cascade for its windows that passed the first pass.
    int8_t* firstResults = nullptr;
    const struct FDFirstRun* runs = nullptr;
    int32_t runCount = 0;
    // What the item's last first pass kept: how many windows, and the sum
    // of their positions (for the search's times).
    int32_t firstKept = 0;
    int64_t firstKeptSum = 0;
    // At a propagation scale, the results of the item's carried windows
    // evaluated ahead (FDPrefetchCarried), one per window, or null.
    const struct FDCarriedResult* carriedResults = nullptr;
    // At a full scale, the item's pass made already on the pool (its
    // detections and carried windows, to be stored), or null.
    const struct FDItemFinds* finds = nullptr;
};

// What an item's pass at a full scale finds, before it is stored: its
// detections in the order they are pushed (each passed window's own, then
// its passing neighbour's when it has one), the windows it carries to the
// next scale, and what its first pass kept (how many, their positions
// summed).
struct FDItemFinds
{
    std::vector<AFDDetection> detections;
    std::vector<uint8_t> neighbour;   // per detection: 1 for the neighbour of the one before
    std::vector<FDWindow> carried;
    int32_t firstKept = 0;
    int64_t firstKeptSum = 0;
};

constexpr int8_t FD_FIRST_UNKNOWN = 127;

// A window that passed the first pass ahead: its index in the candidate
// list and the cascade's result and score from the first pass's stages on.
struct FDFirstSurvivor
{
    int32_t index;
    int32_t result;
    int32_t score;
};

// A carried window's result and score from the third stage on.
struct FDCarriedResult
{
    int32_t result;
    int32_t score;
};

// A run of a candidate list walked ahead: windows [begin, end), its
// survivors (in index order), and the walk's state at its end (the last
// result and the last position evaluated).
struct FDFirstRun
{
    int32_t begin, end;
    const FDFirstSurvivor* survivors;
    int32_t survivorCount;
    int32_t previous, last;
};

// What FDPrefetchFirstPass evaluated, kept until the items' batch has run.
struct FDFirstPassAhead
{
    std::unique_ptr<int8_t[]> results;                     // one per window of every item, left unset
    size_t resultCapacity = 0;
    std::vector<std::vector<FDFirstRun>> runs;             // per item
    std::vector<std::vector<FDFirstSurvivor>> survivors;   // per run, which the items' runs point into
    std::vector<FDCarriedResult> carried;                  // all items' carried windows
    // At least n results (their values set by the runs).
    int8_t* resultsFor(size_t n);
};

// Evaluates the first pass of items[0..count) ahead on the pool, the
// candidate lists cut into runs so that every worker has a share however
// unequal the cascades are; each run walks its windows as the first pass
// does from a fresh start. The first pass then takes those results and
// evaluates only the few windows where its own walk differs (at the runs'
// edges), so the results are the ones it would have found alone. A window
// that passes is taken through the rest of the cascade there too. ahead
// holds the results until the items' batch has run (true; false when
// there is no pool or the search walks alone); the caller clears the
// items' pointers after it (FDClearFirstPass).
bool FDPrefetchFirstPass(FDThreadPool* pool, FDScanItem** items, int32_t count, int32_t stages,
                         FDFirstPassAhead& ahead);
void FDClearFirstPass(FDScanItem** items, int32_t count);
// At a propagation scale, evaluates the windows carried to items[0..count)
// ahead on the pool, in spans cut across the items (a few carry most of
// them); each item then pushes its detections in order from the results.
// False when there is no pool or the search walks alone.
bool FDPrefetchCarried(FDThreadPool* pool, FDScanItem** items, int32_t count, FDFirstPassAhead& ahead);
// Whether the search evaluates its first passes ahead (the default) or each
// item's walk alone, window after window; both find the same boxes (the
// tests compare them).
void FDSetFirstPassAhead(bool ahead);
// The length of the runs the candidate lists are cut into ahead, in
// windows; 0 (the default) chooses it from the lists and the pool.
void FDSetFirstPassRunLength(int32_t windows);

struct FDResizeItem
{
    int32_t* table;
    const FDImage* source;
    FDImage* destination;
    const FDImage* integral;
    int32_t sourceWidth, sourceHeight;
    int32_t width, height;
    // The destination rows this item makes (all by default).
    int32_t rowBegin = 0, rowEnd = INT32_MAX;
};

// Window units of a working size: max(1, (W - 21) >> 1) x (1 when H < 23,
// else (H - 21) >> 1).
int32_t FDWindowUnit(int32_t W, int32_t H);
// Bytes of the window-list block of a working size.
int64_t FDWindowListBytes(int32_t W, int32_t H);
// Points the state's 31 window lists into block (FDWindowListBytes long).
void FDSetWindowLists(AFDDetectorState* state, void* block);
// Capacity in windows of list k (0 candidates, 1-4 scratch, 5-30 carry).
int32_t FDWindowListCapacity(const AFDDetectorState* state, int32_t k);

// Where a search's time goes, in milliseconds of the calling thread's wall
// clock, added up over the searches run while it is set.
struct FDSearchTimes
{
    double input = 0;          // working images and their integrals
    double pyramid = 0;        // each scale's downscaled images, sums and granule levels
    double downscale = 0;      // of which the downscaled images (or the second image's copy), with
                               // the bands' own integral rows
    double sums = 0;           // the integrals completed and the granule levels
    double candidates = 0;     // the candidate lists
    double cascade[3] = {};    // the sparse cascades, upright and in each quarter turn
    double grouping = 0;       // the windows grouped into candidates
    double verification = 0;   // candidates ordered, verified and accepted, and the final pass
    double pool = 0;           // the worker pool checked (started on an engine's first search)
    int32_t searches = 0;
    int32_t scales = 0;
    int64_t windows = 0;       // candidate windows scanned (each per turn and image)
    int64_t firstKept = 0;     // windows that passed a first pass
    int64_t firstKeptSum = 0;  // the sum of their positions
    int64_t batches = 0;       // batches of the worker pool
    int64_t passes = 0;        // passes of a turn over a group of items at the scales scanned in pairs
    int64_t turnsAhead = 0;    // of which those that took their first passes or carried windows from one
                               // batch with the scale's other turns
    int64_t turnsRedone = 0;   // turns walked in such a batch that found their list not the one walked,
                               // and walked again
    // The batches that walk a full scale's turns together (part of `cascade`):
    // their time on the calling thread, the time the threads spent in them
    // walking runs and making the items' passes (all threads added up), the
    // time from the last run taken to the batch's end, and the runs.
    double turnsWalk = 0;
    double turnsBusy = 0;
    double turnsTail = 0;
    int64_t turnsRuns = 0;
};
// Times the searches this thread runs into `times` (null stops). For
// benchmarks: the clock reads cost a little.
void FDSetSearchTimes(FDSearchTimes* times);
FDSearchTimes* FDCurrentSearchTimes();

// Lets go what the engine's searches kept for the next (with the engine).
void FDReleaseSearchCache(AFDDetectorState* state);

// The search: fills the engine's face list. 0, or 4 when a storage, a
// sequence or the worker pool cannot be made (the face list stays empty).
int face_HaarDetectObjects(void* memContext, AFDEngine* engine, FDMemStorage* storage, AFDCallback callback,
                           void* user);
// One pass at the current scale without carrying.
void DetectAtScale(void* memContext, AFDDetectorState* state, AFDFaceList* faces, AFDFaceResult* result,
                   FDScanItem** items);
void funThreadWork(void* item);
void funThreadWork_2scale(void* item);
void funThreadWork_Resize(void* item);
void process_multiCore(FDThreadPool* pool, FDScanItem** items, int32_t count);
void process_multiCore_2scale(FDThreadPool* pool, FDScanItem** items, int32_t count);
void process_Resize_multiCore(FDThreadPool* pool, FDResizeItem** items, int32_t count);
// The detections PushDetection stores for a passed window, in order: its
// own, and (but for items 9 and 10) one passing neighbour's, the next column
// unless the list holds it next, else the row below. Returns 1 or 2.
int32_t DetectionsOf(const FDWindow* window, const FDSparseCascade* cascade, int32_t score, int32_t item,
                     int32_t rotation, const AFDDetectorState* state, AFDDetection out[2]);
// Stores a passed window (and one passing neighbour) in the item's sequence.
void PushDetection(const FDWindow* window, const FDSparseCascade* cascade, FDSeq* output, int32_t score, int32_t item,
                   int32_t rotation, AFDDetectorState* state);
// The faces of the list in the current scale's coordinates.
void MapFacesToScale(void* memContext, const AFDFaceList* faces, FDSeq* scaleFaces, const AFDDetectorState* state);
// Keeps the scan above a quarter of the widest face found.
void UpdateMaxFaceFactor(const AFDFaceList* faces, AFDDetectorState* state);
void TransformImageCoordinatestoDetectionCoordinates(int32_t x, int32_t y, int32_t size, const AFDDetectorState* state,
                                                     int32_t* outX, int32_t* outY, int32_t* outSize);
// Natural logarithm times 2^20 of 0-255 (entry 0 as entry 1).
extern const int32_t* const _face_LogTab;
// Stretches the logarithm of the grey values over 0-255; table: 256 i32.
void LogTransform(const FDImage* source, FDImage* destination, int32_t* table);
