/*
 * Applies a handle's face effects to one frame, editing the destination in place once the source
 * has been copied into it. FS_ProcessFace refuses bad arguments first, then merges blocks and
 * edited landmarks into the handle and calls skinPass, makeupPass and reshapePass in that order,
 * so each pass works on the pixels the one before left. A Run carries the image views, the
 * progress counter and the first failure through all three. A pass returns false for one reason, a
 * stop by the progress callback; effect failures are noted in the Run and the work goes on. Merged
 * blocks and landmarks stay in the handle, so a run changes what the next one starts from.
 */
#include "face/salon/FSProcess.h"

#include "face/makeup/AFMBlush.h"
#include "face/makeup/AFMEyeLash.h"
#include "face/makeup/AFMEyeLine.h"
#include "face/makeup/AFMEyeShadow.h"
#include "face/makeup/AFMHandle.h"
#include "face/makeup/AFMIris.h"
#include "face/makeup/AFMIrisColor.h"
#include "face/makeup/AFMLipstick.h"
#include "face/reshape/FPReshape.h"
#include "face/salon/FSTemplateFile.h"
#include "face/skin/AFSBlemish.h"
#include "face/skin/AFSComplexion.h"
#include "face/skin/AFSContext.h"
#include "face/skin/AFSMend.h"
#include "face/skin/AFSSkinFeatures.h"
#include "face/skin/AFSSkinMask.h"
#include "face/skin/AFSTeeth.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Results that only say the face gives an effect nothing to work on.
constexpr int64_t kIrisEyeClosed = -1404;    // iris effects: a closed or hidden eye
constexpr int64_t kTeethMouthClosed = -1;    // teeth whitening: a mouth one row high

constexpr int64_t kFullSizeVideoPixels = 2073600;   // frames this large reshape at reduced size in video

struct PlaneShape
{
    // Bytes in use per row, without padding; FSCopyFrame wants a pitch at least this large.
    int64_t rowBytes;
    int64_t rows;
};

// The planes a format stores for a w x h frame, with the bytes of a row
// and the rows of each (chroma rounded up for odd sizes); 0 for a format
// the layer does not copy.
int planeShapes(uint32_t format, int64_t w, int64_t h, PlaneShape out[3])
{
    // Rounding up keeps the last odd column and row covered by chroma: a 5 x 3 frame gives halfW 3
    // and halfH 2, so I420 stores planes of 5 x 3, 3 x 2 and 3 x 2 bytes.
    const int64_t halfW = (w + 1) / 2, halfH = (h + 1) / 2;
    switch (format) {
    case IMG_FMT_YUYV:
    case IMG_FMT_Y1VY0U:
        // Packed formats spend four bytes on two pixels, so an odd width still takes a whole
        // group: width 5 gives 3 * 4 = 12 bytes.
        out[0] = {halfW * 4, h};
        return 1;
    case IMG_FMT_I420:
        out[0] = {w, h};
        out[1] = out[2] = {halfW, halfH};
        return 3;
    case IMG_FMT_YUV422P:
        out[0] = {w, h};
        out[1] = out[2] = {halfW, h};
        return 3;
    case IMG_FMT_YUV444P:
        out[0] = out[1] = out[2] = {w, h};
        return 3;
    case IMG_FMT_NV12:
    case IMG_FMT_NV21:
        out[0] = {w, h};
        // The two chroma values are interleaved, so a row of width 5 needs 6 bytes here, one more
        // than its luma row.
        out[1] = {halfW * 2, halfH};
        return 2;
    case IMG_FMT_YUV422LP:
        out[0] = {w, h};
        out[1] = {halfW * 2, h};
        return 2;
    default:
        return 0;
    }
}

// True only when all four pointers agree, entries the format leaves unused included. Pitches are
// not compared; FSCopyFrame has checked them by the time it asks.
bool sharesPlanes(const __tag_IMG_OFFSCREEN* a, const __tag_IMG_OFFSCREEN* b)
{
    for (int k = 0; k < 4; ++k)
        if (a->plane[k] != b->plane[k])
            return false;
    return true;
}

// The progress reports: 4 first, then 4 more per step, never above 100.
class Progress
{
public:
    Progress(FSProgressFn fn, void* user) : m_fn(fn), m_user(user) {}

    bool start()
    {
        m_percent = 4;
        return report();
    }
    bool step()
    {
        // Capping before adding holds the value at 100 once it is reached: 92 gives 96, 96 gives
        // 100, and 100 is cut to 96 and gives 100 again.
        m_percent = std::min<int64_t>(m_percent, 96) + 4;
        return report();
    }
    int64_t stopValue() const { return m_stop; }

private:
    bool report()
    {
        // Without a callback m_stop stays 0, so the run cannot be stopped.
        if (m_fn != nullptr)
            m_stop = m_fn(m_percent, 0, m_user);
        return m_stop == 0;
    }

    FSProgressFn m_fn;
    void* m_user;
    int64_t m_percent = 0;
    int64_t m_stop = 0;
};

// The first failure of the run; later ones are dropped.
class FirstFailure
{
public:
    void note(int64_t rc)
    {
        // Zero means success, so it is never recorded and never clears an earlier failure: the
        // results 0, -201, 0, -2 leave -201.
        if (m_code == 0 && rc != 0)
            m_code = rc;
    }
    int64_t code() const { return m_code; }

private:
    int64_t m_code = 0;
};

// Blocks hold 64-bit levels while the skin and reshape setters take 32 bits. Clamping keeps the
// sign of an oversized level where a plain cast would wrap: 3000000000 becomes 2147483647 and not
// a negative number.
int32_t level32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// A point with either coordinate at 0 counts as unset, so (0, 120) alone is no landmark. Makeup
// and reshape skip a face that has none. The scan is bounded by the array size even if count is
// larger.
bool hasPoint(const FSLandmarks& s)
{
    for (int32_t i = 0; i < std::min<int32_t>(s.count, kFSLandmarkCount); ++i)
        if (s.points[i].x != 0 && s.points[i].y != 0)
            return true;
    return false;
}

// True when skin context 0 serves every face. skinPass and bindMakeup both pick their context
// through this test and must keep agreeing on the index.
bool allFacesMode(uint32_t flags)
{
    return (flags & FS_FLAG_ONE_SKIN_CONTEXT) || ((flags & FS_FLAG_VIDEO) && (flags & FS_FLAG_FACE_MATTE));
}

// Whether a model is one of the handle's template slots whose name
// contains "actual" (a lens drawn at its actual size).
// The template of an effect for this run. The makeup handle keeps the last
// model it was given, and that one belongs to an earlier run: a file that
// was refused since, or a slot that a later file has released. A block
// without a template therefore gives the handle none, and the effect
// reports its missing model instead of painting an earlier one.
const AFMModel* given(const AFMModel* model)
{
    // Static because the pointer is handed on to a setter, so the empty model has to outlive this
    // call.
    static const AFMModel none{};
    return model != nullptr ? model : &none;
}

bool isActualSizeModel(const FSHandle* h, const AFMModel* model)
{
    for (const FSModelSlot& slot : h->modelSlots) {
        // Slots are matched by address and not by content, so a null model or one held outside the
        // handle ends in false.
        if (&slot.model != model)
            continue;
        const char* name = FS_GetModelName(nullptr, &slot);
        if (name == nullptr)
            return false;
        // The length is bounded by the array, so a name that fills it without a terminating zero
        // is still read within its storage.
        const size_t n = strnlen(name, sizeof slot.name);
        static constexpr char kActual[] = "actual";
        // One is taken off the size to leave out the terminating zero, so the six letters alone
        // are searched for. They may sit anywhere in the name, in lower case.
        return std::search(name, name + n, kActual, kActual + sizeof kActual - 1) != name + n;
    }
    return false;
}

// The reshaper's codes as the layer's.
int64_t reshapeCode(long rc)
{
    switch (rc) {
    case 0: return 0;
    case 3: return FS_ERR_FORMAT;
    case 4: return FS_ERR_MEMORY;
    default: return FS_ERR_ARG;
    }
}

// Everything one run needs about the frames.
struct Run
{
    // Borrowed from the caller, like src and dst below; the run releases none of them.
    FSHandle* h;
    const __tag_IMG_OFFSCREEN* src;
    __tag_IMG_OFFSCREEN* dst;
    FRImg srcSkin;
    FRImg dstSkin;
    // Filled after the skin pass, just before the makeup pass needs it.
    AFMImg dstMakeup;
    Progress progress;
    FirstFailure failure;
};

// Each status array has one byte per face. Any value other than on, such as a blocked or
// unavailable mark, reads as off.
bool on(const uint8_t* status, int i) { return status[i] == FS_STATUS_ON; }

// The skin features of face i on the destination, in place. False when
// the progress callback stopped the run.
bool skinPass(Run& r, int i)
{
    FSHandle* h = r.h;
    const FSFaceParam& b = h->params[i];
    // With one shared context the levels still come from the block of face i, which is the first
    // selected face because FS_ProcessFace leaves its loop after it.
    AFSContext* c = h->skinContexts[allFacesMode(h->flags) ? 0 : i];
    if (c == nullptr) {
        // The update could not make the context: nothing to retouch with.
        r.failure.note(FS_ERR_MEMORY);
        return true;
    }
    FRImg* d = &r.dstSkin;
    auto note = [&r](long rc) { r.failure.note(rc); };

    AFS_EnableMultiThread(c, h->multiThread);
    // Detected first and through the context the features below work with. The mask stays in that
    // context, so no mask image is asked for here.
    note(AFS_SkinMaskDetect(c, h->makeupHandles[i], &r.srcSkin, nullptr));
    if (!r.progress.step())
        return false;
    if (on(b.deblemish.status, i)) {
        note(AFS_Deblemish(c, d, d, nullptr, nullptr));
        if (!r.progress.step())
            return false;
    }
    if (on(b.dePouch.status, i)) {
        // The setter has to come before the effect: the effect call takes no level and reads it
        // from the context. The other features follow the same order.
        AFS_SetDepouchLevel(c, level32(b.dePouch.level));
        note(AFS_DePouch(c, d, d, nullptr, nullptr));
        if (!r.progress.step())
            return false;
    }
    if (on(b.eyeBrightening.status, i)) {
        AFS_SetEyeBrightLevel(c, level32(b.eyeBrightening.level));
        note(AFS_Eye_Brightening(c, d, d, nullptr, nullptr));
        if (!r.progress.step())
            return false;
    }
    if (on(b.teethWhitening.status, i)) {
        AFS_SetTeethWhiteningLevel(c, level32(b.teethWhitening.level));
        const long rc = AFS_Teeth_Whitening(c, d, d, nullptr, nullptr);
        if (rc != kTeethMouthClosed)
            note(rc);
        if (!r.progress.step())
            return false;
    }
    if (on(b.shineRemoval.status, i)) {
        AFS_SetAntishineLevel(c, level32(b.shineRemoval.level));
        AFS_SetAntishineArea(c, level32(b.shineRemoval.area));
        note(AFS_Antishine(c, d, d, nullptr, nullptr));
        if (!r.progress.step())
            return false;
    }
    const bool soften = on(b.soften.status, i), whiten = on(b.whiten.status, i);
    // Softening and whitening share one AFS_SkinSoften call and one progress step. With whitening
    // alone the softening level is 0, so the call runs for the whitening only.
    if (soften || whiten) {
        AFS_SetSoftenModel(c, (h->flags & (FS_FLAG_SOFTEN_MODEL_0 | FS_FLAG_SOFTEN_MODEL_0B)) ? 0 : 0x103);
        AFS_SetSoftenLevel(c, soften ? level32(b.soften.level) : 0);
        if (whiten) {
            // For a still frame with the one-context flag, whitening goes through
            // AFS_SkinComplexion, which also takes the ruddy level; the soften call then gets a
            // white level of 0 so the skin is not whitened twice. In the other cases
            // AFS_SkinSoften does the whitening and ruddyLevel is not read.
            if ((h->flags & FS_FLAG_ONE_SKIN_CONTEXT) && !(h->flags & FS_FLAG_VIDEO)) {
                AFS_SetSkinWhiteLevel(c, 0);
                AFS_SetSkinComplexionLevel(c, level32(b.whiten.whiteLevel), 0);
                AFS_SetSkinRuddyLevel(c, level32(b.whiten.ruddyLevel));
                note(AFS_SkinComplexion(c, d, d, nullptr, nullptr));
            } else {
                AFS_SetSkinWhiteLevel(c, level32(b.whiten.whiteLevel));
            }
        } else {
            // The context outlives the run, so a white level left from an earlier one would
            // otherwise make plain softening whiten as well.
            AFS_SetSkinWhiteLevel(c, 0);
        }
        note(AFS_SkinSoften(c, d, d, nullptr, nullptr));
        if (!r.progress.step())
            return false;
    }
    if (on(b.foundation.status, i)) {
        AFS_SetSkinComplexionColor(c, static_cast<uint32_t>(b.foundation.colour));
        // The first number is the whitening share and the second the foundation share: whitening
        // above passes its level and 0, foundation passes 0 and its level.
        AFS_SetSkinComplexionLevel(c, 0, level32(b.foundation.level));
        note(AFS_SkinComplexion(c, d, d, nullptr, nullptr));
        if (!r.progress.step())
            return false;
    }
    if (on(b.mend.status, i)) {
        AFS_SetSkinMendLevel(c, level32(b.mend.level));
        note(AFS_SkinMend(c, d, d, nullptr, nullptr));
        if (!r.progress.step())
            return false;
    }
    if (on(b.bronzer.status, i)) {
        AFS_SetSkinBronzerLevel(c, level32(b.bronzer.level));
        // Bronzer ends in the same AFS_SkinComplexion call as foundation. With the complexion and
        // ruddy levels cleared, a foundation applied just above is not laid on a second time.
        AFS_SetSkinComplexionLevel(c, 0, 0);
        AFS_SetSkinRuddyLevel(c, 0);
        note(AFS_SkinComplexion(c, d, d, nullptr, nullptr));
        if (!r.progress.step() || !r.progress.step())
            return false;
    }
    return true;
}

// Binds makeup handle i to the destination and gives it the face: outline,
// irises, models and the skin mask. False when the handle cannot be used.
bool bindMakeup(Run& r, int i, AFMHandle* m)
{
    FSHandle* h = r.h;
    // Binding comes before every other setter. If it fails nothing more is set, makeupPass leaves
    // this face without painting, and the run goes on with the next one.
    const int64_t bound = AFM_SetInputImage(m, &r.dstMakeup);
    if (bound != 0) {
        r.failure.note(bound);
        return false;
    }
    // A cached hue-adaptive lip mask was measured on an earlier frame.
    if (m->adaptiveLipMask != 0) {
        // Switching the option off and on again drops the cached mask and leaves the option as it
        // was.
        AFM_EnableAdaptiveLipMask(m, 0);
        AFM_EnableAdaptiveLipMask(m, 1);
    }
    AFM_EnableMultiThread(m, h->multiThread);
    FSLandmarks& set = h->landmarks[i];
    AFM_SetInputFaceOutline(m, set.points, static_cast<uint64_t>(set.count));
    const FSIrisEntry& iris = h->irisTable[i];
    const AFMIrisCircle left{iris.leftCentre.x, iris.leftCentre.y, iris.leftRadius};
    const AFMIrisCircle right{iris.rightCentre.x, iris.rightCentre.y, iris.rightRadius};
    AFM_SetInputIrisCircle(m, &left, &right);
    if (h->modelData.modelData != nullptr)
        AFM_SetModelData(m, h->modelData.modelData, h->modelData.modelLength);

    // The skin mask, built from the source when the skin pass did not
    // build it (a face outside the selection).
    AFSContext* c = h->skinContexts[allFacesMode(h->flags) ? 0 : i];
    if (c != nullptr) {
        FRImg mask{};
        // Unlike the call in skinPass, this one asks for the mask image. Only running out of
        // memory is recorded; any other result just means no new mask is handed over, and the
        // effects still run.
        const long rc = AFS_SkinMaskDetect(c, m, &r.srcSkin, &mask);
        if (rc == AFS_ERR_MEMORY)
            r.failure.note(FS_ERR_MEMORY);
        if (rc == 0 && mask.chunky.data != nullptr && mask.width > 0 && mask.height > 0) {
            // A header over the mask's own memory: no pixel is copied and nothing here frees it.
            // Format 17 is a single plane with one byte per pixel, as in the template reader.
            AFMImg grey{};
            grey.format = 17;
            grey.width = mask.width;
            grey.height = mask.height;
            grey.plane[0] = mask.chunky.data;
            grey.pitch[0] = mask.chunky.pitch;
            if (AFM_SetFaceMask(m, &grey) == -201)
                r.failure.note(FS_ERR_MEMORY);
        }
    }
    return true;
}

// Decides whether a missing makeup handle matters: with no effect on, it is no failure. The lower
// eye line and lash are left out because makeupPass draws them only along with the upper ones. A
// new makeup effect has to be added here too.
bool anyMakeupOn(const FSFaceParam& b, int i)
{
    return on(b.iris.status, i) || on(b.lens.status, i) || on(b.eyeShadow.status, i) ||
           on(b.upperEyeLine.status, i) || on(b.upperEyeLash.status, i) || on(b.blush.status, i) ||
           on(b.lipstick.status, i);
}

// The makeup effects of face i on the destination. False when the
// progress callback stopped the run.
bool makeupPass(Run& r, int i)
{
    FSHandle* h = r.h;
    const FSFaceParam& b = h->params[i];
    AFMHandle* m = h->makeupHandles[i];
    if (m == nullptr) {
        // The update could not make the handle.
        if (anyMakeupOn(b, i))
            r.failure.note(FS_ERR_MEMORY);
        return true;
    }
    if (!bindMakeup(r, i, m))
        return true;
    AFMImg* img = &r.dstMakeup;
    auto note = [&r](int64_t rc) { r.failure.note(rc); };
    if (!r.progress.step() || !r.progress.step())
        return false;

    if (on(b.iris.status, i)) {
        AFM_SetIrisIntensity(m, b.iris.intensity);
        AFM_SetIrisColor(m, b.iris.colour);
        AFM_SetIrisModel(m, given(b.iris.model));
        const int64_t rc = AFM_IrisColor(m, img);
        if (rc != kIrisEyeClosed)
            note(rc);
        if (!r.progress.step())
            return false;
    }
    if (on(b.lens.status, i)) {
        AFM_SetContactLenIntensity(m, b.lens.intensity);
        // The size test gets the block's own pointer, because it looks for the address of a handle
        // slot, which the empty model from given does not have.
        AFM_SetLenModel(m, given(b.lens.model), isActualSizeModel(h, b.lens.model) ? 1 : 0);
        const int64_t rc = AFM_ContactLen(m, img);
        if (rc != kIrisEyeClosed)
            note(rc);
        if (!r.progress.step() || !r.progress.step())
            return false;
    }
    if (on(b.eyeShadow.status, i)) {
        const FSEyeShadowRecord& e = b.eyeShadow;
        // Exactly one intensity goes through the single-value setter; any other count, 0 included,
        // goes to the list setter along with the count.
        if (e.intensityCount == 1)
            AFM_SetEyeShadowIntensity(m, e.intensity[0]);
        else
            AFM_SetEyeShadowMultiIntensity(m, e.intensity, e.intensityCount);
        uint32_t colours[4];
        // Blocks store signed colours and the setter takes unsigned ones. All four are converted,
        // and colourCount tells the setter how many are in use.
        for (int k = 0; k < 4; ++k)
            colours[k] = static_cast<uint32_t>(e.colour[k]);
        AFM_SetEyeShadowMultiColor(m, colours, e.colourCount);
        AFM_SetEyeShadowModel(m, given(e.model));
        AFM_SetEyeSparkleMultiIntensity(m, e.sparkleIntensity, e.colourCount);
        if (e.sparkleModel != nullptr)
            AFM_SetEyeSparkleModel(m, e.sparkleModel);
        AFM_SetEyeGlitterIntensity(m, e.glitterIntensity);
        if (e.glitterModel != nullptr)
            AFM_SetEyeGlitterModel(m, e.glitterModel);
        note(AFM_EyeShadow(m, img, 0, 0));
        if (!r.progress.step())
            return false;
    }
    if (on(b.upperEyeLine.status, i)) {
        const FSLineRecord& u = b.upperEyeLine;
        AFM_SetEyeLineIntensity(m, u.intensity);
        AFM_SetEyeLineColor(m, static_cast<uint32_t>(u.colour));
        AFM_SetUpperEyeLineModel(m, given(u.model));
        // The lower line is drawn by the same AFM_EyeLine call as the upper one. If it is on but
        // has no model while the upper line has one, it is switched off again, so the upper line
        // is painted alone and not with a lower model kept from an earlier run.
        AFM_EnableLowerEyeLine(m, on(b.lowerEyeLine.status, i) ? 1 : 0);
        if (b.lowerEyeLine.model != nullptr)
            AFM_SetLowerEyeLineModel(m, b.lowerEyeLine.model);
        else if (u.model != nullptr)
            AFM_EnableLowerEyeLine(m, 0);
        note(AFM_EyeLine(m, img, 0, 0));
        if (!r.progress.step())
            return false;
    }
    if (on(b.upperEyeLash.status, i)) {
        const FSLineRecord& u = b.upperEyeLash;
        AFM_SetLashIntensity(m, u.intensity);
        AFM_SetEyeLashColor(m, static_cast<uint32_t>(u.colour));
        AFM_SetUpperEyeLashModel(m, given(u.model));
        // The rule of the eye line again: lower lash on, lower model null and upper model present
        // gives 1 and then 0, and only the upper lash is drawn.
        AFM_EnableLowerEyeLash(m, on(b.lowerEyeLash.status, i) ? 1 : 0);
        if (b.lowerEyeLash.model != nullptr)
            AFM_SetLowerEyeLashModel(m, b.lowerEyeLash.model);
        else if (u.model != nullptr)
            AFM_EnableLowerEyeLash(m, 0);
        note(AFM_EyeLash(m, img, 0, 0));
        if (!r.progress.step())
            return false;
    }
    if (on(b.blush.status, i)) {
        const FSBlushRecord& e = b.blush;
        AFM_SetBlushModel(m, given(e.model));
        if (e.intensityCount == 1)
            AFM_SetBlushIntensity(m, e.intensity[0]);
        else
            AFM_SetBlushMultiIntensity(m, e.intensity, e.intensityCount);
        uint32_t colours[4];
        for (int k = 0; k < 4; ++k)
            colours[k] = static_cast<uint32_t>(e.colour[k]);
        AFM_SetBlushMultiColor(m, colours, e.colourCount);
        note(AFM_Blush(m, img, 0, 0));
        if (!r.progress.step())
            return false;
    }
    if (on(b.lipstick.status, i)) {
        const FSLipstickRecord& e = b.lipstick;
        if (e.model != nullptr)
            AFM_SetLipModel(m, e.model);
        AFM_SetLipStickIntensity(m, e.intensity);
        AFM_SetLipGlossIntensity(m, 0);
        AFM_SetLipGlossIntensity(m, e.glossIntensity);
        // One block value drives both gloss and smoothing; a template sets it with tag 22.
        AFM_SetLipSmoothIntensity(m, e.glossIntensity);
        AFM_SetLipStickColor(m, static_cast<uint32_t>(e.colour));
        note(AFM_LipStick(m, img, 0, 0));
        if (!r.progress.step() || !r.progress.step())
            return false;
    }
    return true;
}

// The reshaping kinds of face i on the destination, in place. False when
// the progress callback stopped the run.
bool reshapePass(Run& r, int i)
{
    FSHandle* h = r.h;
    const FSFaceParam& b = h->params[i];
    // A copy of the header, so the width can change without altering the caller's dst, while the
    // planes are still the same memory.
    __tag_IMG_OFFSCREEN image = *r.dst;
    // Rounds down to an even width: 641 becomes 640, and the last column is not handed to the
    // reshaper.
    image.width &= ~1;
    const int64_t pixels = static_cast<int64_t>(r.src->width) * r.src->height;
    // A 1920 x 1080 video frame has exactly 2073600 pixels and gets mode 1; 1280 x 720 has 921600
    // and gets mode 2, as does a frame of any size without the video flag.
    const int32_t mode = ((h->flags & FS_FLAG_VIDEO) && pixels >= kFullSizeVideoPixels) ? 1 : 2;
    // The rectangle and the orientation are copied, so the reshaper gets pointers to locals and
    // cannot alter the handle's tables through them. The landmarks are passed as the handle's own
    // array.
    FRRect rect = h->faceRects[i];
    int32_t code = h->orientCodes[i];
    FSLandmarks& set = h->landmarks[i];
    const FPFaceInfo face{&rect, &code, 1, set.points, set.count};
    // The array order is the processing order. Input and output are the same image, so each kind
    // reshapes what the kind before it left.
    const struct
    {
        int32_t kind;
        const FSLevelRecord& record;
    } kinds[] = {{5, b.reshape5}, {3, b.reshape3}, {4, b.reshape4}, {2, b.reshape2}, {1, b.reshape1}};
    for (const auto& k : kinds) {
        if (on(k.record.status, i)) {
            // Each kind makes and releases its own reshaper. Starting from null gives FPUnInit a
            // defined value even when FPInit failed.
            FPReshapeHandle* reshaper = nullptr;
            long rc = FPInit(k.kind, mode, &reshaper);
            if (rc == 0) {
                // Kind 1 works at 35 percent of its level, rounded towards zero: 100 gives 35 and
                // 50 gives 1750 / 100 = 17. Multiplying first matters, since 35 / 100 in integers
                // is 0.
                const int64_t level = k.kind == 1 ? k.record.level * 35 / 100 : k.record.level;
                int32_t pair[2] = {level32(level), 0};
                FPSetIntensity(reshaper, pair);
                rc = FPTransform(reshaper, &image, &face, &image);
            }
            FPUnInit(reshaper);
            r.failure.note(reshapeCode(rc));
        }
        if (!r.progress.step())
            return false;
    }
    return true;
}

// A selection that is given must hold an entry for every face up to the count of the run.
bool selected(const int64_t* selection, int i) { return selection == nullptr || selection[i] != 0; }

} // namespace

int64_t FSCopyFrame(const __tag_IMG_OFFSCREEN* src, __tag_IMG_OFFSCREEN* dst)
{
    if (src == nullptr || dst == nullptr)
        return FS_ERR_ARG;
    PlaneShape shapes[3];
    const int planes = planeShapes(src->format, src->width, src->height, shapes);
    if (planes == 0)
        return FS_ERR_FORMAT;
    // Every plane is checked before a byte is written.
    for (int k = 0; k < planes; ++k) {
        const PlaneShape& s = shapes[k];
        if (src->plane[k] == nullptr || dst->plane[k] == nullptr || src->pitch[k] < s.rowBytes ||
            dst->pitch[k] < s.rowBytes)
            return FS_ERR_ARG;
        if (src->plane[k] == dst->plane[k] && src->pitch[k] != dst->pitch[k])
            return FS_ERR_ARG;   // one buffer read at two pitches
    }
    // Asked after the checks, so that an in-place run is still refused for a missing plane or a
    // pitch that is too small.
    if (sharesPlanes(src, dst))
        return 0;
    for (int k = 0; k < planes; ++k)
        FSJImgMemCpy(dst->plane[k], dst->pitch[k], src->plane[k], src->pitch[k], shapes[k].rowBytes, shapes[k].rows);
    return 0;
}

// Every refusal comes before the merge and before the first pixel is written, so a refused call
// leaves the handle's blocks, its landmarks and the destination as they were.
int64_t FS_ProcessFace(FSHandle* h, const __tag_IMG_OFFSCREEN* src, const FSFaceParam* blocks,
                       const FSFaceInfo* info, const int64_t* selection, __tag_IMG_OFFSCREEN* dst,
                       FSProgressFn progress, void* user)
{
    if (h == nullptr || src == nullptr || dst == nullptr)
        return FS_ERR_ARG;
    if (src->width != dst->width || src->height != dst->height || src->format != dst->format)
        return FS_ERR_SIZE;
    if (src->width <= 0 || src->height <= 0)
        return FS_ERR_ARG;
    if (h->keyTables == nullptr || h->irisTable == nullptr)
        return FS_ERR_MEMORY;
    // The landmarks and the skin contexts belong to the frame of the last
    // update: a frame of another size would put them elsewhere.
    if (h->frame.width > 0 && (src->width != h->frame.width || src->height != h->frame.height))
        return FS_ERR_SIZE;

    // Keeps the loops inside the per-face arrays whatever faceCount holds.
    int32_t count = std::clamp<int32_t>(h->faceCount, 0, kFSMaxFaces);
    if (info != nullptr) {
        if (h->flags & FS_FLAG_ONE_SKIN_CONTEXT)
            return FS_ERR_ALL_FACES_MODE;
        if (info->count < 0)
            return FS_ERR_ARG;
        if (info->count > count)
            return FS_ERR_TOO_MANY_FACES;
        // An edited info may list fewer faces than the handle holds; all three passes, makeup
        // included, then cover just the first info->count faces.
        count = info->count;
    }

    const int64_t copied = FSCopyFrame(src, dst);
    if (copied != 0)
        return copied;

    if (blocks != nullptr)
        FSMergeFaceParam(h, blocks, count, selection);
    // The points are written into the handle's own landmarks, so the edit outlasts this run. It
    // has to come before the passes, because makeup and reshape read these points.
    if (info != nullptr && info->keyTables != nullptr)
        for (int i = 0; i < count; ++i)
            if (selected(selection, i))
                FSKeyTableToLandmarks(&info->keyTables[i], &h->landmarks[i]);

    // The values are positional and must follow the field order of Run. The three image views
    // start empty and are filled further down.
    Run r{h, src, dst, {}, {}, {}, Progress(progress, user), {}};
    FSToAFSImage(src, &r.srcSkin);
    FSToAFSImage(dst, &r.dstSkin);
    // A stop here returns with the frame copied and the blocks merged, but no effect applied.
    if (!r.progress.start())
        return r.progress.stopValue();

    for (int i = 0; i < count; ++i) {
        if (!selected(selection, i))
            continue;
        // A stop leaves the destination partly processed, and the callback's value is returned in
        // place of any failure noted so far.
        if (!skinPass(r, i))
            return r.progress.stopValue();
        if (allFacesMode(h->flags))
            break;   // context 0 holds every face; the first selected block applies to all
    }

    // Built once for all faces: every makeup handle is bound to this header over the destination's
    // planes, so each face is painted onto the result of the faces before it.
    r.dstMakeup = AFMImg{FSMakeupFormat(dst->format), dst->width, dst->height, {}, {}};
    for (int k = 0; k < 4; ++k) {
        r.dstMakeup.plane[k] = dst->plane[k];
        r.dstMakeup.pitch[k] = dst->pitch[k];
    }
    if (count == 0)
        return r.failure.code();

    for (int i = 0; i < count; ++i) {
        if (!hasPoint(h->landmarks[i]))
            continue;
        if (!makeupPass(r, i))
            return r.progress.stopValue();
    }
    // Reshaping waits until all faces have their makeup. It moves pixels, and done earlier it
    // would shift features away from the landmarks by which the makeup is placed.
    for (int i = 0; i < count; ++i) {
        if (!selected(selection, i) || !hasPoint(h->landmarks[i]))
            continue;
        if (!reshapePass(r, i))
            return r.progress.stopValue();
    }
    return r.failure.code();
}
