/*
 * Paints blush on both cheeks of a frame by warping a template onto three key points per cheek,
 * weakening it under the eye and face masks and blending it in with multiply. The template is
 * drawn for one cheek; the other uses a mirrored private copy, so the caller's template stays
 * unchanged. Grey templates carry coverage and take a colour from the settings, one per plane,
 * while colour templates carry their own colour and fade towards 255. The serial forms mirror one
 * copy between the cheeks, the parallel forms prepare two copies beforehand. The setters fill the
 * handle that AFM_Blush later checks and dispatches from.
 */
#include "face/makeup/AFMBlush.h"

#include <algorithm>

#include "face/makeup/AFMColorByMask.h"
#include "face/makeup/AFMDeform.h"
#include "face/makeup/AFMMem.h"
#include "face/makeup/AFMTemplateKit.h"
#include "face/makeup/AFMWarpGuard.h"

using namespace afm_detail;

namespace {

// Stands in for an absent eye mask, so the grey path passes a record without data instead of a
// null pointer.
const AFMAreaMask kNoEye{};

// Runs visit(x, y, f) for every frame pixel of rect that a whole face-mask
// cell covers, f the cell's bilinear factor (0..255) at that pixel.
template <class Visit>
int64_t forEachFaceCell(const AFMMask* F, int64_t frameWidth, const AFMRect& rect, Visit visit)
{
    if (F == nullptr || F->data == nullptr || F->width <= 0 || F->height <= 0)
        return -1;
    // Frame pixels per face-mask cell; the same step is used for rows.
    const int64_t s = frameWidth / F->width;
    if (s <= 0)
        return -1;
    // 2^19 / s^2 replaces a division per pixel. s = 4 gives 32768, and four corners of 255 return
    // 255; s = 3 gives 58254, and the same corners return 254 through truncation.
    const uint64_t w = s * s > 524288 ? 0 : (uint64_t(1) << 19) / uint64_t(s * s);
    const int64_t l = std::max<int64_t>(rect.left, 0), t = std::max<int64_t>(rect.top, 0);
    // Cells that stick out of rect are left out, and the last mask column serves only as a right
    // neighbour. With s = 4 and rect columns 5..21 (right = 22) the cells are 2..4, that is pixels
    // 8..19. Pixels outside whole cells are not visited and keep their value.
    const int64_t u0 = (l + s - 1) / s, u1 = std::min<int64_t>(rect.right / s, F->width - 1);
    const int64_t v0 = (t + s - 1) / s, v1 = std::min<int64_t>(rect.bottom / s, F->height - 1);
    for (int64_t v = v0; v < v1; ++v) {
        const uint8_t* row = F->data + v * F->pitch;
        for (int64_t u = u0; u < u1; ++u) {
            const uint64_t A = row[u], B = row[u + 1], C = row[u + F->pitch], D = row[u + F->pitch + 1];
            for (int64_t dy = 0; dy < s; ++dy)
                for (int64_t dx = 0; dx < s; ++dx) {
                    const uint64_t sdx = uint64_t(s - dx), sdy = uint64_t(s - dy);
                    // At dx = dy = 0 this is corner A alone; the weights of the four corners sum
                    // to s * s, which w cancels.
                    const uint64_t f = ((sdy * (sdx * A + uint64_t(dx) * B) + uint64_t(dy) * (sdx * C + uint64_t(dx) * D)) * w) >> 19;
                    visit(u * s + dx, v * s + dy, f);
                }
        }
    }
    return 0;
}

// The work copy of a one-plane template (rows W rounded up to 4 apart) and
// the window over its non-zero pixels.
struct BlushCopy
{
    // window.data points into buffer, so the window must not be used after release.
    uint8_t* buffer = nullptr;
    int64_t stride = 0;
    int32_t width = 0;
    AFMAreaMask window{};
    __tag_point keys[3]{};

    void release(void* mem)
    {
        MMemFree(mem, buffer);
        buffer = nullptr;
    }
    bool empty() const { return rectEmpty(window.rect); }
    // Template column x lands on W - 1 - x, pixels and key points alike.
    void mirror()
    {
        // Window and key points have to move together, or the warp would pair the flipped pixels
        // with the old geometry. Calling it twice restores the key points.
        mirrorWindow(&window, width);
        for (auto& k : keys)
            k.x = mirroredX(k.x, width);
    }
};

int64_t checkGreyTemplate(const AFMModel* tpl)
{
    // Format 0 means that no template was set and is reported before the other checks.
    if (tpl == nullptr || tpl->image.format == 0)
        return -1506;
    if (tpl->keyPointCount != 3 || tpl->keyPoints == nullptr)
        return -1202;
    const AFMImg& T = tpl->image;
    if (T.format != kAFMGrey8 || T.plane[0] == nullptr || T.width < 1 || T.height < 1 || T.pitch[0] < T.width)
        return -1502;
    return 0;
}

int64_t makeCopy(void* mem, const AFMModel* tpl, BlushCopy& c)
{
    const AFMImg& T = tpl->image;
    c.width = T.width;
    // A width of 5 gives rows 8 bytes apart.
    c.stride = (int64_t(T.width) + 3) & ~int64_t(3);
    c.buffer = static_cast<uint8_t*>(MMemAlloc(mem, uint64_t(c.stride * T.height)));
    if (c.buffer == nullptr)
        return -201;
    afmJImgMemCpy(c.buffer, c.stride, T.plane[0], T.pitch[0], uint64_t(T.width), uint64_t(T.height));
    const AFMMask whole{c.buffer, c.stride, T.width, T.height};
    // Cutting the window to the non-zero pixels makes the warped area smaller. Its rectangle stays
    // in template coordinates, so the key points need no shift.
    const AFMRect v = afmMaskValid(&whole, 0);
    c.window = AFMAreaMask{c.buffer + int64_t(v.top) * c.stride + v.left, c.stride, v};
    std::copy(tpl->keyPoints, tpl->keyPoints + 3, c.keys);
    return 0;
}

const AFMAreaMask* eyeOrNone(const AFMAreaMask* m) { return m != nullptr ? m : &kNoEye; }

} // namespace

int64_t afmBlushStrength(int64_t i)
{
    // Two straight pieces that meet at level 50: 50 gives 64, 75 gives 160 and 100 gives 256. The
    // lower half rises gently, the upper half three times as fast; other levels are clamped to
    // 0..256.
    const int64_t k = i <= 50 ? 128 * i / 100 : (192 * i - 6400) / 50;
    return std::clamp<int64_t>(k, 0, 256);
}

int64_t afmAreaMaskMulFaceMask(const AFMMask* faceMask, int64_t frameWidth, int64_t, AFMAreaMask* mask)
{
    // Without a mask there is nothing to scale, so only a missing face mask counts as an error.
    if (mask == nullptr || mask->data == nullptr)
        return faceMask == nullptr || faceMask->data == nullptr ? -1 : 0;
    return forEachFaceCell(faceMask, frameWidth, mask->rect, [&](int64_t x, int64_t y, uint64_t f) {
        uint8_t& m = mask->data[(y - mask->rect.top) * mask->pitch + (x - mask->rect.left)];
        // The shift divides by 256, not 255, so 255 under a full factor of 255 becomes 254.
        if (m != 0)
            m = uint8_t((uint64_t(m) * f) >> 8);
    });
}

int64_t afmImgFadeByFaceMask(const AFMMask* faceMask, int64_t frameWidth, int64_t, AFMImg* img, int64_t left,
                             int64_t top)
{
    if (img == nullptr || img->plane[0] == nullptr || img->format != 0x00700013u)
        return -1;
    const AFMRect r{int32_t(left), int32_t(top), int32_t(left + img->width), int32_t(top + img->height)};
    return forEachFaceCell(faceMask, frameWidth, r, [&](int64_t x, int64_t y, uint64_t f) {
        uint8_t* p = img->plane[0] + (y - top) * img->pitch[0] + (x - left) * 3;
        // Pure white would come out as 255 again, so it is skipped.
        if (p[0] == 255 && p[1] == 255 && p[2] == 255)
            return;
        for (int c = 0; c < 3; ++c)
            p[c] = sat8((65280 + int64_t(f) * (int64_t(p[c]) - 255) + 128) >> 8);
    });
}

int64_t afmBlushOneSide(void* mem, AFMImg* frame, const AFMAreaMask* window, const __tag_point* keys,
                        const __tag_point* triple, const AFMAreaMask* eyeMask, uint32_t colour, int64_t level,
                        const AFMMask* faceMask)
{
    if (frame == nullptr || window == nullptr || keys == nullptr || triple == nullptr)
        return -2;
    // A template without visible pixels is a success that paints nothing.
    if (window->data == nullptr || rectEmpty(window->rect))
        return 0;
    // The geometry is checked before the warp, so a bad triple returns its error without an
    // allocation.
    int64_t rc = checkTemplateWarp(window->rect, keys, triple, frameFootprint(frame));
    if (rc != 0)
        return rc;
    // The footprint is computed ahead of the mask, so a cheek outside the frame costs no buffer
    // and is no error.
    AFMRect box = afmDeformRectByThreePts(&window->rect, keys, triple);
    box.left = std::max(box.left, 0);
    box.top = std::max(box.top, 0);
    if (rectEmpty(box) || box.left >= frame->width || box.top >= frame->height)
        return 0; // the cheek lies outside the frame
    AFMAreaMask m{};
    rc = afmCreateMaskByThreePts(mem, window, keys, triple, &m, 0, 0);
    if (rc != 0) {
        afmAreaMaskRelease(mem, &m);
        return rc;
    }
    // Only the rectangle shrinks; data and pitch still describe the full buffer, so rows are found
    // as before.
    m.rect.right = std::min(m.rect.right, frame->width);
    m.rect.bottom = std::min(m.rect.bottom, frame->height);
    // The eye area comes off first and the face mask scales what is left. Both must happen before
    // the blend, which writes into the frame.
    subtractMask(&m, eyeMask);
    if (faceMask != nullptr && faceMask->data != nullptr) {
        rc = afmAreaMaskMulFaceMask(faceMask, frame->width, frame->height, &m);
        if (rc != 0) {
            afmAreaMaskRelease(mem, &m);
            return rc;
        }
    }
    afmImgColorByMask(frame, &m, colour, afmBlushStrength(level), AFM_CLR_MULTIPLY);
    afmAreaMaskRelease(mem, &m);
    return 0;
}

// Thread entry: the outcome goes into the item, because the callback has no return value.
void afmBlushWorkItem(void* p)
{
    auto* it = static_cast<AFMBlushWorkItem*>(p);
    const int64_t rc = afmBlushOneSide(it->mem, it->frame, &it->window, it->keys, it->triple, it->eyeMask, it->colour,
                                       it->level, it->faceMask);
    it->result = rc;
}

int64_t afmBlush(void* mem, AFMImg* frame, const __tag_point* tripleA, const __tag_point* tripleB,
                 const AFMAreaMask* eyeA, const AFMAreaMask* eyeB, const AFMModel* tpl, uint32_t colour,
                 int64_t level, const AFMMask* faceMask)
{
    // tpl is checked separately by checkGreyTemplate, which has its own codes for it.
    if (frame == nullptr || tripleA == nullptr || tripleB == nullptr)
        return -2;
    int64_t rc = checkGreyTemplate(tpl);
    if (rc != 0)
        return rc;
    BlushCopy c;
    rc = makeCopy(mem, tpl, c);
    if (rc == 0 && !c.empty()) {
        rc = afmBlushOneSide(mem, frame, &c.window, c.keys, tripleA, eyeOrNone(eyeA), colour, level, faceMask);
        if (rc == 0) {
            // The copy is flipped in place, so side A must be finished by now. If side B fails,
            // the frame already carries side A.
            c.mirror();
            rc = afmBlushOneSide(mem, frame, &c.window, c.keys, tripleB, eyeOrNone(eyeB), colour, level, faceMask);
        }
    }
    c.release(mem);
    return rc;
}

int64_t afmBlush_Parallel(void* mem, void* thread, AFMImg* frame, const __tag_point* tripleA,
                          const __tag_point* tripleB, const AFMAreaMask* eyeA, const AFMAreaMask* eyeB,
                          const AFMModel* tpl, uint32_t colour, int64_t level, const AFMMask* faceMask)
{
    if (frame == nullptr || tripleA == nullptr || tripleB == nullptr)
        return -2;
    // At least 1, because n is the step of the loop below and a step of 0 would never end.
    const int64_t n = std::max<int64_t>(afmThread_GetCounts(), 1);
    int64_t rc = checkGreyTemplate(tpl);
    if (rc != 0)
        return rc;
    // Two copies, since both sides may run at once and flipping a shared one would disturb the
    // other side.
    BlushCopy c1, c2;
    rc = makeCopy(mem, tpl, c1);
    if (rc == 0)
        rc = makeCopy(mem, tpl, c2);
    if (rc == 0 && !c1.empty()) {
        c2.mirror();
        // The items copy the window record, not its pixels, so c1 and c2 must live until the work
        // is done.
        AFMBlushWorkItem items[2] = {
            {mem, frame, c1.window, {c1.keys[0], c1.keys[1], c1.keys[2]}, tripleA, eyeOrNone(eyeA), faceMask, colour,
             level, 0},
            {mem, frame, c2.window, {c2.keys[0], c2.keys[1], c2.keys[2]}, tripleB, eyeOrNone(eyeB), faceMask, colour,
             level, 0}};
        void* const ptrs[2] = {&items[0], &items[1]};
        // With one thread this makes two batches of one item; with two or more, a single batch of
        // two. Results are read straight after the call, which therefore has to wait for its
        // items. An error in the first batch stops the second.
        for (int64_t k = 0; k < 2 && rc == 0; k += n) {
            const int64_t count = std::min<int64_t>(n, 2 - k);
            afmDoWork_Parallel(thread, afmBlushWorkItem, ptrs + k, count);
            for (int64_t i = k; i < k + count && rc == 0; ++i)
                rc = items[i].result;
        }
    }
    c1.release(mem);
    c2.release(mem);
    return rc;
}

int64_t afmBlush_ByChannel(void* mem, void* thread, AFMImg* frame, const __tag_point* tripleA,
                           const __tag_point* tripleB, const AFMAreaMask* eyeA, const AFMAreaMask* eyeB,
                           const AFMModel* tpl, const uint32_t* colours, const int64_t* levels, int64_t multiThread,
                           const AFMMask* faceMask)
{
    if (tpl == nullptr || colours == nullptr || levels == nullptr)
        return -2;
    // The low four bits of the format give the number of planes.
    const int64_t planes = tpl->image.format & 0xF;
    for (int64_t c = 0; c < planes && c < 4; ++c) {
        // Wraps one plane as a grey template of its own; pixels and key points are shared, not
        // copied. The planes are painted one after another, so each blends over the result of
        // those before it, and the first error ends the series.
        AFMModel one{};
        one.image.format = kAFMGrey8;
        one.image.width = tpl->image.width;
        one.image.height = tpl->image.height;
        one.image.plane[0] = tpl->image.plane[c];
        one.image.pitch[0] = tpl->image.pitch[c];
        one.keyPoints = tpl->keyPoints;
        one.keyPointCount = tpl->keyPointCount;
        const int64_t rc = multiThread != 0 ? afmBlush_Parallel(mem, thread, frame, tripleA, tripleB, eyeA, eyeB, &one,
                                                                colours[c], levels[c], faceMask)
                                            : afmBlush(mem, frame, tripleA, tripleB, eyeA, eyeB, &one, colours[c],
                                                       levels[c], faceMask);
        if (rc != 0)
            return rc;
    }
    return 0;
}

int64_t AFM_Blush(AFMHandle* h, const AFMImg* image, int64_t, int64_t)
{
    if (h == nullptr || image == nullptr)
        return -2;
    const AFMBlushSettings& s = h->blush;
    // Blush that is switched off returns success before the cheeks or the template are checked.
    // One positive level among the four is enough to go on.
    if (std::all_of(s.intensity, s.intensity + 4, [](int64_t v) { return v <= 0; }))
        return 0;
    if (h->cheekValid == 0)
        return -1203;
    const uint32_t f = s.model.image.format;
    // Format 0 passes through here and is turned into -1506 by the grey template check.
    if (f != 0) {
        if ((f & 0xFFFFFFF0u) != 0x10100010u || (f & 0xF) < 1 || (f & 0xF) > 4)
            return -1502;
        // channelCount comes from the last multi-colour or multi-intensity call, so those must be
        // made with as many entries as the template has planes.
        if (int64_t(f & 0xF) != s.channelCount)
            return -1507;
    }
    AFMImg img;
    AFM_TransToInteriorImgFmt(&img, image);
    // When the eyes are not valid, both records stay empty and nothing is cut out around them.
    AFMAreaMask eyeA{}, eyeB{};
    if (h->eyeValid != 0) {
        const int64_t rc = AFM_GetEyeMask(h, &eyeA, &eyeB);
        if (rc != 0)
            return rc;
    }
    const AFMMask* face = h->faceMask.data != nullptr ? &h->faceMask : nullptr;
    // The single-plane forms use the first colour and the first level only.
    if (f == 0 || f == kAFMGrey8)
        return h->multiThread != 0
                   ? afmBlush_Parallel(h->mem, h->threadPool, &img, h->cheekKeyPtsA, h->cheekKeyPtsB, &eyeA, &eyeB,
                                       &s.model, s.colour[0], s.intensity[0], face)
                   : afmBlush(h->mem, &img, h->cheekKeyPtsA, h->cheekKeyPtsB, &eyeA, &eyeB, &s.model, s.colour[0],
                              s.intensity[0], face);
    return afmBlush_ByChannel(h->mem, h->threadPool, &img, h->cheekKeyPtsA, h->cheekKeyPtsB, &eyeA, &eyeB, &s.model,
                              s.colour, s.intensity, h->multiThread, face);
}

int64_t AFM_SetBlushIntensity(AFMHandle* h, int64_t level)
{
    if (h == nullptr)
        return -2;
    // Sets all four levels and leaves channelCount alone, unlike the setter below.
    std::fill(h->blush.intensity, h->blush.intensity + 4, level);
    return 0;
}

int64_t AFM_SetBlushMultiIntensity(AFMHandle* h, const int64_t* levels, int64_t n)
{
    if (h == nullptr || levels == nullptr)
        return -2;
    if (n < 1 || n > 4)
        return -1507;
    // Entries from n on keep their earlier values. channelCount is shared with the colour setter,
    // so the later call decides it.
    std::copy(levels, levels + n, h->blush.intensity);
    h->blush.channelCount = n;
    return 0;
}

int64_t AFM_SetBlushMultiColor(AFMHandle* h, const uint32_t* colours, int64_t n)
{
    if (h == nullptr || colours == nullptr)
        return -2;
    if (n < 1 || n > 4)
        return -1507;
    std::copy(colours, colours + n, h->blush.colour);
    h->blush.channelCount = n;
    return 0;
}

int64_t AFM_SetBlushModel(AFMHandle* h, const AFMModel* model)
{
    if (h == nullptr || model == nullptr)
        return -2;
    // Copies the record but not the key points it refers to, so the caller must keep that array
    // alive while the model is in use. Format and key points are checked later, when the blush is
    // painted.
    h->blush.model = *model;
    AFM_TransToInteriorImgFmt(&h->blush.model.image, &model->image);
    return 0;
}

// Gives the rectangle that the whole template covers on each cheek, as left, top, right, bottom.
// Both are computed before either output is written, and neither is cut to the frame.
int64_t afmBlushArea(const __tag_point* tripleA, const __tag_point* tripleB, const AFMModel* tpl, int32_t* first,
                     int32_t* second)
{
    if (tripleA == nullptr || tripleB == nullptr || first == nullptr || second == nullptr)
        return -2;
    if (tpl == nullptr)
        return -1506;
    if (tpl->keyPointCount != 3 || tpl->keyPoints == nullptr)
        return -1505;
    const int32_t W = tpl->image.width;
    __tag_point k[3], m[3];
    std::copy(tpl->keyPoints, tpl->keyPoints + 3, k);
    for (int i = 0; i < 3; ++i)
        m[i] = __tag_point{mirroredX(k[i].x, W), k[i].y};
    // The mirrored points need no test: a reflection is flat exactly when its source is.
    if (faceTriangleFlat(tripleA) || faceTriangleFlat(tripleB) || faceTriangleFlat(k))
        return -1202;
    // The full rectangle 0..W is its own mirror image, so it serves both sides and only the key
    // points differ.
    const AFMRect r{0, 0, W, tpl->image.height};
    const AFMRect a = afmDeformRectByThreePts(&r, k, tripleA), b = afmDeformRectByThreePts(&r, m, tripleB);
    const int32_t qa[4] = {a.left, a.top, a.right, a.bottom}, qb[4] = {b.left, b.top, b.right, b.bottom};
    std::copy(qa, qa + 4, first);
    std::copy(qb, qb + 4, second);
    return 0;
}

int64_t AFM_GetBlushArea(AFMHandle* h, int32_t* first, int32_t* second)
{
    if (h == nullptr || first == nullptr || second == nullptr)
        return -2;
    // Tested before the cheeks, so a missing model gives -1505 even when no face is known.
    if (h->blush.model.keyPointCount != 3 || h->blush.model.keyPoints == nullptr)
        return -1505;
    if (h->cheekValid == 0)
        return -1203;
    return afmBlushArea(h->cheekKeyPtsA, h->cheekKeyPtsB, &h->blush.model, first, second);
}

// The colour-template form.

namespace {

int64_t checkColourTemplate(const AFMModel* tpl)
{
    if (tpl == nullptr || tpl->image.format == 0)
        return -1506;
    if (tpl->keyPointCount != 3 || tpl->keyPoints == nullptr)
        return -1202;
    const AFMImg& T = tpl->image;
    // A pixel takes three bytes, hence the minimum pitch of 3 * width.
    if (T.format != 0x00700013u || T.plane[0] == nullptr || T.width < 1 || T.height < 1 || T.pitch[0] < 3 * T.width)
        return -1502;
    return 0;
}

struct ColourCopy
{
    AFMImg img{};
    __tag_point keys[3]{};

    // On failure the image may be partly set up and is not released here; the callers release it
    // on every path after this call.
    int64_t make(void* mem, const AFMModel* tpl)
    {
        int64_t rc = afmImgCreate(mem, &img, tpl->image.format, tpl->image.width, tpl->image.height);
        if (rc == 0)
            rc = afmImgCpy(&tpl->image, &img);
        std::copy(tpl->keyPoints, tpl->keyPoints + 3, keys);
        return rc == 0 ? 0 : rc == -201 ? -201 : rc;
    }
    void mirror()
    {
        for (int64_t y = 0; y < img.height; ++y) {
            uint8_t* row = img.plane[0] + y * img.pitch[0];
            // Swaps whole three-byte pixels from both ends inwards, so the channel order survives.
            // With width 5 the pairs are 0-4 and 1-3, and column 2 stays.
            for (int64_t a = 0, b = img.width - 1; a < b; ++a, --b)
                std::swap_ranges(row + 3 * a, row + 3 * a + 3, row + 3 * b);
        }
        for (auto& k : keys)
            k.x = mirroredX(k.x, img.width);
    }
};

} // namespace

int64_t afmBlushMultiColorOneSide(void* mem, AFMImg* frame, const AFMImg* tpl, const __tag_point* keys,
                                  const __tag_point* triple, const AFMAreaMask* eyeMask, int64_t level,
                                  const AFMMask* faceMask)
{
    if (frame == nullptr || tpl == nullptr || keys == nullptr || triple == nullptr)
        return -2;
    // The whole template is warped here, not just a window of its visible pixels as in the grey
    // form.
    const AFMRect tr{0, 0, tpl->width, tpl->height};
    int64_t rc = checkTemplateWarp(tr, keys, triple, frameFootprint(frame));
    if (rc != 0)
        return rc;
    AFMRect box = afmDeformRectByThreePts(&tr, keys, triple);
    box.left = std::max(box.left, 0);
    box.top = std::max(box.top, 0);
    if (rectEmpty(box) || box.left >= frame->width || box.top >= frame->height)
        return 0;
    AFMImg out{};
    AFMRect at{};
    // Pixels the template does not reach are filled with 255, the same value that the eye and face
    // masks fade towards.
    rc = afmCreateImgByThreePts(mem, tpl, &tr, keys, triple, &out, &at, 255, 0);
    if (rc == 0 && out.format != 0x00700013u)
        rc = -101;
    if (rc != 0) {
        afmImgRelease(mem, &out);
        return rc;
    }
    if (eyeMask != nullptr && eyeMask->data != nullptr) {
        // The intersection keeps both indices in range, as each buffer is addressed relative to
        // its own rectangle.
        const AFMRect r = afmRectIntersect(at, eyeMask->rect);
        for (int64_t y = r.top; y < r.bottom; ++y)
            for (int64_t x = r.left; x < r.right; ++x) {
                const int64_t e = eyeMask->data[(y - eyeMask->rect.top) * eyeMask->pitch + (x - eyeMask->rect.left)];
                uint8_t* p = out.plane[0] + (y - at.top) * out.pitch[0] + (x - at.left) * 3;
                for (int c = 0; c < 3; ++c)
                    p[c] = uint8_t((e * 255 + p[c] * (256 - e) + 128) >> 8);
            }
    }
    // Has to come after the warp, since the fade works in frame positions and needs the corner
    // returned in at.
    if (faceMask != nullptr && faceMask->data != nullptr) {
        rc = afmImgFadeByFaceMask(faceMask, frame->width, frame->height, &out, at.left, at.top);
        if (rc != 0) {
            afmImgRelease(mem, &out);
            return rc;
        }
    }
    afmImgColorByMaskEx(frame, &out, at.left, at.top, afmBlushStrength(level), 0, AFM_CLR_MULTIPLY);
    afmImgRelease(mem, &out);
    return 0;
}

void afmBlushMultiColorWorkItem(void* p)
{
    auto* it = static_cast<AFMBlushMultiColorWorkItem*>(p);
    // As in the grey form, the result is left in the item for the caller to collect.
    it->result = afmBlushMultiColorOneSide(it->mem, it->frame, it->tpl, it->keys, it->triple, it->eyeMask, it->level,
                                           it->faceMask);
}

int64_t afmBlush_MultiColor(void* mem, AFMImg* frame, const __tag_point* tripleA, const __tag_point* tripleB,
                            const AFMAreaMask* eyeA, const AFMAreaMask* eyeB, const AFMModel* tpl, int64_t level,
                            const AFMMask* faceMask)
{
    if (frame == nullptr || tripleA == nullptr || tripleB == nullptr)
        return -2;
    int64_t rc = checkColourTemplate(tpl);
    if (rc != 0)
        return rc;
    ColourCopy c;
    rc = c.make(mem, tpl);
    // The eye masks go in as they are, because the one-side function tests for null itself.
    if (rc == 0)
        rc = afmBlushMultiColorOneSide(mem, frame, &c.img, c.keys, tripleA, eyeA, level, faceMask);
    if (rc == 0) {
        // Side A has already used the copy in its original orientation, so it can be flipped in
        // place.
        c.mirror();
        rc = afmBlushMultiColorOneSide(mem, frame, &c.img, c.keys, tripleB, eyeB, level, faceMask);
    }
    afmImgRelease(mem, &c.img);
    return rc;
}

int64_t afmBlush_MultiColor_Parallel(void* mem, void* thread, AFMImg* frame, const __tag_point* tripleA,
                                     const __tag_point* tripleB, const AFMAreaMask* eyeA, const AFMAreaMask* eyeB,
                                     const AFMModel* tpl, int64_t level, const AFMMask* faceMask)
{
    if (frame == nullptr || tripleA == nullptr || tripleB == nullptr)
        return -2;
    int64_t rc = checkColourTemplate(tpl);
    if (rc != 0)
        return rc;
    const int64_t n = std::max<int64_t>(afmThread_GetCounts(), 1);
    ColourCopy c1, c2;
    rc = c1.make(mem, tpl);
    if (rc == 0)
        rc = c2.make(mem, tpl);
    if (rc == 0) {
        // Only the second copy is flipped, before the items take over its key points.
        c2.mirror();
        // The items point at the images inside c1 and c2, which are released only after the last
        // batch.
        AFMBlushMultiColorWorkItem items[2] = {
            {mem, frame, &c1.img, {c1.keys[0], c1.keys[1], c1.keys[2]}, tripleA, eyeA, faceMask, level, 0},
            {mem, frame, &c2.img, {c2.keys[0], c2.keys[1], c2.keys[2]}, tripleB, eyeB, faceMask, level, 0}};
        void* const ptrs[2] = {&items[0], &items[1]};
        // Batches follow the same scheme as in afmBlush_Parallel: n items at a time, stopping at
        // the first error.
        for (int64_t k = 0; k < 2 && rc == 0; k += n) {
            const int64_t count = std::min<int64_t>(n, 2 - k);
            afmDoWork_Parallel(thread, afmBlushMultiColorWorkItem, ptrs + k, count);
            for (int64_t i = k; i < k + count && rc == 0; ++i)
                rc = items[i].result;
        }
    }
    afmImgRelease(mem, &c1.img);
    afmImgRelease(mem, &c2.img);
    return rc;
}
