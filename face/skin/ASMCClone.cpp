/*
 * Blends the masked parts of a template image into a copy of a source image, one connected mask
 * component at a time. The ASMC_ functions translate pixel formats and forward to the FRSC_
 * functions, which do the work. Templates and boundary width are set on the handle first; a clone
 * then copies source to destination, cuts the mask into components, and solves and writes back
 * each colour channel of each component. The handle also carries scratch state during a clone
 * (component mask, two-level mask, feather weights), so two clones must not run on one handle at
 * the same time.
 */
#include "face/skin/ASMCClone.h"

#include "face/skin/ASMCCloneBlocks.h"

#include <algorithm>
#include <cstring>

namespace {

// Largest side, in samples, of the coarse grid that mode 1 aims for.
constexpr int32_t kCoarseSide = 50;
constexpr int32_t kMaxMaskSide = 32767;   // positions on the fill stack are two i16

// Copies the descriptor only: the pixels stay shared, and the caller's own format field is not
// changed.
FRImg translated(const FRImg* image)
{
    FRImg copy = *image;
    copy.format = ASMC_TransImgFormat(copy.format);
    return copy;
}

struct FillPos
{
    int16_t x;
    int16_t y;
};

// Pixels to read: the planar form's first plane, or the chunky buffer.
bool hasPixels(const FRImg& img)
{
    if (FRFmtPlanar(img.format) && img.planar.plane[0])
        return true;
    return img.chunky.data != nullptr;
}

inline uint8_t* maskAt(const FRMask& m, int32_t x, int32_t y) { return m.data + static_cast<ptrdiff_t>(y) * m.pitch + x; }

// The view borrows the pixels of b, and allocated = 0 marks it as not owning them. The offset x is
// added in bytes, so this suits blocks of one-byte samples.
FRBlock blockView(const FRBlock& b, int32_t x, int32_t y, int32_t w, int32_t h)
{
    FRBlock v = b;
    v.data = b.data + static_cast<ptrdiff_t>(y) * b.pitch + x;
    v.width = w;
    v.height = h;
    v.allocated = 0;
    return v;
}

// The flood fill of the component at the seed: moves its pixels from the
// work mask into the component mask and returns its bounding rectangle.
// Each pixel is taken off the work mask when it is pushed, so the stack
// (room for every pixel of the mask) never holds a pixel twice and never
// runs out: a component is always filled whole.
void fillComponent(FillPos* stack, FRMask& work, FRMask& component, int32_t sx, int32_t sy, FRRect* box)
{
    *box = FRRect{sx, sy, sx + 1, sy + 1};
    int64_t n = 0;
    // The value is copied to the component mask before the work mask is cleared. The right and
    // bottom of the box are exclusive, hence the + 1.
    const auto take = [&](int32_t x, int32_t y) {
        uint8_t* w = maskAt(work, x, y);
        *maskAt(component, x, y) = *w;
        *w = 0;
        box->left = std::min(box->left, x);
        box->top = std::min(box->top, y);
        box->right = std::max(box->right, x + 1);
        box->bottom = std::max(box->bottom, y + 1);
        stack[n++] = FillPos{static_cast<int16_t>(x), static_cast<int16_t>(y)};
    };
    take(sx, sy);
    while (n > 0) {
        // The entry is copied out because the first push below reuses its slot. Only the four
        // direct neighbours are followed, so pixels that touch at a corner alone belong to
        // different components.
        const FillPos p = stack[--n];
        const int32_t x = p.x, y = p.y;
        // Below, left, right, above.
        if (y + 1 < work.height && *maskAt(work, x, y + 1))
            take(x, y + 1);
        if (x > 0 && *maskAt(work, x - 1, y))
            take(x - 1, y);
        if (x + 1 < work.width && *maskAt(work, x + 1, y))
            take(x + 1, y);
        if (y > 0 && *maskAt(work, x, y - 1))
            take(x, y - 1);
    }
}

// One component whose pixels are in the handle's component mask within
// box. Returns its status; *fatal is set when the call must end.
long processComponent(FRSCHandle* h, const FRRect& box, int32_t x, int32_t y, FRImg* dst, bool* fatal)
{
    void* mem = h->memContext;
    // Left and top go down to multiples of four while right and bottom stay: a box from 10 to 31
    // is worked from 8 with w = 23. FRSC_Clone repeats this rounding when it clears the region, so
    // the two must agree.
    const int32_t left = box.left & ~3, top = box.top & ~3;
    const int32_t w = box.right - left, hgt = box.bottom - top;
    FRMask view = h->componentMask;
    view.data = maskAt(h->componentMask, left, top);
    view.width = w;
    view.height = hgt;
    view.valid = FRRect{0, 0, w, hgt};
    // Image and mask templates share one coordinate system, so the same offsets select matching
    // pixels.
    const FRImg tv = FRSCImgView(&h->imageTemplate, left, top, w, hgt);

    FRSCLevels levels = FRSCChooseLevels(h->mode, w, hgt);
    long rc = FRCreateSampleCloneMsk(mem, &h->twoLevel, &view, levels.fx, levels.fy);
    if (rc == FRSC_ERR_NO_INSIDE && (levels.fx > 1 || levels.fy > 1)) {
        // A thin component can miss every coarse sample: solve it at full
        // resolution instead.
        FRReleaseSampleCloneMsk(mem, &h->twoLevel);
        levels = FRSCLevels{1, 1, w + hgt};
        rc = FRCreateSampleCloneMsk(mem, &h->twoLevel, &view, 1, 1);
    }
    h->horizontalFactor = levels.fx;
    h->verticalFactor = levels.fy;
    h->iterations = levels.budget;
    const bool feathering = h->boundaryWidth > 0;
    // The weights are made from the whole component mask, not from the view, which is why they are
    // indexed with left and top further down.
    if (rc == FR_OK && feathering)
        rc = FRSetBoundarySmoothMask(mem, &h->componentMask, h->boundaryWidth, &h->feather);
    // Both formats are the same for all components of a call, so a mismatch ends the clone instead
    // of being met again for the next one.
    if (rc == FR_OK && tv.format != dst->format) {
        *fatal = true;
        rc = FR_ERR_FORMAT;
    }
    FRBlock work{}, loaded{};
    // The blocks get a border whose size depends on the format. It has to be at least 1 each way,
    // since the solve view starts at ext.x - 1 and ext.y - 1.
    const FRBlkBorder ext = FRBlkExt(dst->format);
    if (rc == FR_OK) {
        rc = FRB_Create(mem, &work, FR_SAMPLE_U8, w + 2 * ext.x, hgt + 2 * ext.y);
        if (rc == FR_OK && feathering)
            rc = FRB_Create(mem, &loaded, FR_SAMPLE_U8, w + 2 * ext.x, hgt + 2 * ext.y);
    }
    // Placement, even where the chroma comes in pairs or quads.
    int64_t X = int64_t(x) + left, Y = int64_t(y) + top;
    if (dst->format >= 0x20000000u && (X & 1))
        ++X;
    if (dst->format >= 0x40000000u && dst->format <= 0x5FFFFFFFu && (Y & 1))
        ++Y;
    // A component wholly off the destination, border included, is skipped and counts as success.
    // With a width of 100 and ext.x = 2, X = 102 is the first position skipped on the right. The
    // test also keeps X and Y small enough for the casts in the loop.
    const bool outside = X + w + ext.x <= 0 || X - ext.x >= dst->width || Y + hgt + ext.y <= 0 ||
                         Y - ext.y >= dst->height;
    // Only the first three channels are solved; a further one keeps what was copied from the
    // source.
    const int32_t channels = std::min<int32_t>(static_cast<int32_t>(FRFmtCount(dst->format)), 3);
    for (int32_t c = 0; rc == FR_OK && !outside && c < channels; ++c) {
        const int32_t px = static_cast<int32_t>(X), py = static_cast<int32_t>(Y);
        rc = FRSetInitBlk(dst, px, py, &tv, &view, &work, feathering ? &loaded : nullptr, c);
        // The solve area is the component rectangle plus a ring one pixel wide. It is a view into
        // work, so solving and mixing in place also update the block that FRSetBlk2Img writes
        // back.
        FRBlock solve = blockView(work, ext.x - 1, ext.y - 1, w + 2, hgt + 2);
        if (rc == FR_OK)
            rc = FRSampleClone_I(mem, &solve, &solve, &h->twoLevel, h->iterations);
        if (rc == FR_OK && feathering) {
            const FRBlock before = blockView(loaded, ext.x - 1, ext.y - 1, w + 2, hgt + 2);
            // The solve view begins one pixel up and left of the component, yet the weights are
            // taken at (left, top): feather is thus read as having a one-pixel border of its own.
            const FRBlock weights = blockView(h->feather, left, top, w + 2, hgt + 2);
            FRMixBlkWithMask(&solve, &before, &weights, &solve);
        }
        if (rc == FR_OK)
            rc = FRSetBlk2Img(dst, px, py, &work, c);
    }
    // There is no early return above, so failures also pass through these releases. The two-level
    // mask must go here, because the next component builds its own.
    FRB_Release(mem, &work);
    FRB_Release(mem, &loaded);
    FRReleaseSampleCloneMsk(mem, &h->twoLevel);
    return rc;
}

} // namespace

// Unlisted values come back unchanged, so an image already in an FR_FMT_ format passes through.
// Both BGR codes map to the same format.
uint32_t ASMC_TransImgFormat(uint32_t index)
{
    switch (index) {
    case ASMC_FMT_GREY: return FR_FMT_Y;
    case ASMC_FMT_BGR:
    case ASMC_FMT_BGR_4: return FR_FMT_BGR;
    case ASMC_FMT_YUYV: return FR_FMT_YUYV;
    case ASMC_FMT_UYVY: return FR_FMT_UYVY;
    case ASMC_FMT_YUV: return FR_FMT_YUV;
    case ASMC_FMT_YUV422P: return FR_FMT_YUV422Planar;
    case ASMC_FMT_I420: return FR_FMT_YUV420Planar;
    case ASMC_FMT_YUV422SP: return FR_FMT_YUV422LP;
    case ASMC_FMT_NV12: return FR_FMT_YUV420LP;
    case ASMC_FMT_Y1VY0U: return FR_FMT_Y1VY0U;
    case ASMC_FMT_YUV444P: return FR_FMT_YUV444Planar;
    case ASMC_FMT_NV21: return FR_FMT_YUV420VU;
    default: return index;
    }
}

// Mode 0 solves at full resolution with w + h iterations. Mode 1 picks for each axis the smallest
// divisor that brings the side to 50 or less: w = 120 gives 3 (120 / 3 = 40), h = 40 gives 1, and
// the budget is (40 + 40) / 2 = 40. Another mode yields -1 throughout; FRSC_Create refuses such
// modes.
FRSCLevels FRSCChooseLevels(int32_t mode, int32_t w, int32_t h)
{
    if (mode == 0)
        return FRSCLevels{1, 1, w + h};
    if (mode != 1)
        return FRSCLevels{-1, -1, -1};
    int32_t fx = 1;
    while (w / fx > kCoarseSide)
        ++fx;
    int32_t fy = 1;
    if (h > kCoarseSide)
        for (fy = 2; h / fy > kCoarseSide; ++fy) {
        }
    return FRSCLevels{fx, fy, (w / fx + h / fy) / 2};
}

long ASMC_Create(void* memContext, int32_t mode, FRSCHandle** handle) { return FRSC_Create(memContext, mode, handle); }

void ASMC_Release(FRSCHandle* handle) { FRSC_Release(handle); }

long ASMC_SetImgTemplate(FRSCHandle* handle, const FRImg* image)
{
    // The image is checked here because translated reads through the pointer; a null handle is
    // left to the FRSC_ function.
    if (!image)
        return FRSC_ERR_NULL;
    const FRImg copy = translated(image);
    return FRSC_SetImgTemplate(handle, &copy);
}

long ASMC_SetMskTemplate(FRSCHandle* handle, const FRImg* image)
{
    if (!image)
        return FRSC_ERR_NULL;
    const FRImg copy = translated(image);
    return FRSC_SetMskTemplate(handle, &copy);
}

long ASMC_SetBoundary(FRSCHandle* handle, int32_t width) { return FRSC_SetBoundary(handle, width); }

long ASMC_Clone(FRSCHandle* handle, const FRImg* source, int32_t x, int32_t y, FRImg* destination, int32_t,
                void*)
{
    if (!handle || !source || !destination)
        return FRSC_ERR_NULL;
    const FRImg src = translated(source);
    // The clone writes pixels through this copy, so the caller's buffer changes but its descriptor
    // does not.
    FRImg dst = translated(destination);
    return FRSC_Clone(handle, &src, x, y, &dst);
}

long FRSC_Create(void* memContext, int32_t mode, FRSCHandle** handle)
{
    if (!handle)
        return FR_ERR_ARG;
    *handle = nullptr;
    // The handle was set to null just above, so a caller sees null after a refused mode or a
    // failed allocation.
    if (mode != 0 && mode != 1)
        return FR_ERR_ARG;
    auto* h = static_cast<FRSCHandle*>(FRJMemAlloc(memContext, sizeof(FRSCHandle)));
    if (!h)
        return FR_ERR_MEMORY;
    // Zeroed fields are meaningful: no boundary means no feathering, and a mask template of size
    // zero turns a clone into a plain copy.
    std::memset(static_cast<void*>(h), 0, sizeof(FRSCHandle));
    h->memContext = memContext;
    h->mode = mode;
    *handle = h;
    return FR_OK;
}

void FRSC_Release(FRSCHandle* h)
{
    if (!h)
        return;
    // The handle stores the context used for these releases, so it is freed last. The templates'
    // pixels belong to the caller and are left alone.
    FRMaskRelease(h->memContext, &h->componentMask);
    FRReleaseSampleCloneMsk(h->memContext, &h->twoLevel);
    FRB_Release(h->memContext, &h->feather);
    FRJMemFree(h->memContext, h);
}

long FRSC_SetImgTemplate(FRSCHandle* h, const FRImg* image)
{
    if (!h || !image)
        return FRSC_ERR_NULL;
    // Only the descriptor is stored, so the caller must keep the pixels alive until the last clone
    // that uses them.
    h->imageTemplate = *image;
    return FR_OK;
}

long FRSC_SetMskTemplate(FRSCHandle* h, const FRImg* image)
{
    if (!h || !image)
        return FRSC_ERR_NULL;
    h->maskTemplate = *image;
    return FR_OK;
}

long FRSC_SetBoundary(FRSCHandle* h, int32_t width)
{
    if (!h)
        return FRSC_ERR_NULL;
    // Zero or a negative width turns feathering off.
    h->boundaryWidth = width > 0 ? width : 0;
    return FR_OK;
}

FRImg FRSCImgView(const FRImg* image, int32_t x, int32_t y, int32_t w, int32_t h)
{
    FRImg v = *image;
    if (v.format == FR_FMT_Y) {
        // One plane: the chunky and the planar pointer name the same pixels.
        uint8_t* base = v.planar.plane[0] ? v.planar.plane[0] : v.chunky.data;
        base += static_cast<ptrdiff_t>(y) * v.chunky.pitch + x;
        v.chunky.data = base;
        v.planar.plane[0] = base;
    } else {
        FRImgOffset(&v, x, y);
    }
    v.width = w;
    v.height = h;
    return v;
}

// Loads a one-byte-per-pixel template into a mask of equal size. Planar formats supply their first
// plane, through a local copy because the conversion changes the descriptor; the others are read
// as channel 0.
long FRSetMskClone(const FRImg* t, FRMask* mask)
{
    if (!t || !mask)
        return FR_ERR_ARG;
    if (t->width != mask->width || t->height != mask->height)
        return FR_ERR_SIZE;
    mask->valid = FRRect{0, 0, mask->width, mask->height};
    if (FRFmtBytes(t->format) != 1)
        return FR_ERR_FORMAT;
    if (FRFmtPlanar(t->format)) {
        FRImg v = *t;
        FRImgChunky2Plannar(&v);
        if (!v.planar.plane[0])
            return FR_ERR_ARG;
        // The height is held at zero or above before the cast, as a negative value would turn into
        // a huge unsigned one.
        FRJImgMemCpy(mask->data, mask->pitch, v.planar.plane[0], v.planar.pitch[0], mask->width,
                     static_cast<uint32_t>(std::max(mask->height, 0)));
        return FR_OK;
    }
    if (t->format >= 0x20000000u || FRFmtFamily(t->format) != 0x00)
        return FR_ERR_FORMAT;
    FRBlock view{mask->data, FR_SAMPLE_U8, mask->width, mask->height, mask->pitch, 0};
    return FRImgLoadChannel(t, &view, 0);
}

long FRSC_Clone(FRSCHandle* h, const FRImg* source, int32_t x, int32_t y, FRImg* destination)
{
    if (!h || !source || !destination)
        return FRSC_ERR_NULL;
    if (source->width != destination->width || source->height != destination->height)
        return FR_ERR_SIZE;
    if (source->format != destination->format)
        return FR_ERR_FORMAT;
    const FRImg& mt = h->maskTemplate;
    const FRImg& it = h->imageTemplate;
    const bool masked = mt.width > 0 && mt.height > 0;
    if (mt.width > kMaxMaskSide || mt.height > kMaxMaskSide)
        return FR_ERR_SIZE;
    if (masked && (it.width < mt.width || it.height < mt.height))
        return FR_ERR_SIZE;
    if (masked && (!hasPixels(mt) || !hasPixels(it)))
        return FR_ERR_ARG;
    // The argument checks come before this copy, so a refused call leaves the destination as it
    // was. Later failures can leave it partly blended.
    long rc = FRImgCpy(source, destination);
    if (rc != FR_OK)
        return rc;
    if (!masked)
        return FR_OK;

    void* mem = h->memContext;
    FRMask work{};
    rc = FRMaskCreate(mem, &work, mt.width, mt.height);
    if (rc == FR_OK)
        rc = FRSetMskClone(&mt, &work);
    if (rc == FR_OK) {
        rc = FRMaskCreate(mem, &h->componentMask, mt.width, mt.height);
        if (rc == FR_OK) {
            // fillComponent and the steps after it expect a component mask holding nothing but the
            // current component. It is cleared whole once, then region by region after each
            // component.
            std::memset(h->componentMask.data, 0, static_cast<size_t>(h->componentMask.pitch) * mt.height);
            h->componentMask.valid = FRRect{0, 0, mt.width, mt.height};
        }
    }
    // Two results are tracked: rc stops the scan, while status keeps the first component's failure
    // and lets the others still be processed.
    long status = FR_OK;
    bool fatal = false;
    FillPos* stack = nullptr;   // made at the first component, kept for the others
    // Filling takes a whole component off the work mask, so the scan meets each one once, at its
    // first pixel in row order.
    for (int32_t sy = 0; rc == FR_OK && !fatal && sy < work.height; ++sy) {
        for (int32_t sx = 0; sx < work.width && !fatal; ++sx) {
            if (!*maskAt(work, sx, sy))
                continue;
            if (!stack) {
                const uint64_t capacity = uint64_t(work.width) * uint64_t(work.height);
                stack = static_cast<FillPos*>(FRJMemAlloc(mem, sizeof(FillPos) * capacity));
                if (!stack) {
                    rc = FR_ERR_MEMORY;
                    break;
                }
            }
            FRRect box{};
            fillComponent(stack, work, h->componentMask, sx, sy, &box);
            const long one = processComponent(h, box, x, y, destination, &fatal);
            if (status == FR_OK)
                status = one;
            // Clear the component's region for the next one.
            const int32_t left = box.left & ~3, top = box.top & ~3;
            for (int32_t r = top; r < box.bottom; ++r)
                std::memset(maskAt(h->componentMask, left, r), 0, static_cast<size_t>(box.right - left));
        }
    }
    FRJMemFree(mem, stack);
    FRMaskRelease(mem, &work);
    FRMaskRelease(mem, &h->componentMask);
    if (rc != FR_OK)
        return rc;
    return fatal ? FR_ERR_FORMAT : status;
}
