/*
 * Places facial landmarks by refining a mean shape inside a normalised square crop of the face,
 * then maps the result back to frame pixels. fot_search is the entry for a whole frame: it
 * switches both trackers to the wanted model, runs the faces one after another on tracker 0 in
 * modes 0 and 2, and in mode 1 lets map_faces give each tracker at most one face. The tracking
 * calls all end in trackFace. Between video calls a tracker carries its tracked flag, angle, crop
 * and last shapes, and change_model clears that flag. Buffers are allocated once for the largest
 * model, so a switch changes only sizes, tables and contents.
 */
#include "face/track/FOTTracker.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "face/track/FOTModels.h"

namespace {

const int64_t kImageSide = 200;  // images are allocated for the largest model
const int64_t kMaxPoints = 39;
// 72 descriptor values for each of 39 points plus the bias, 2809 in all. The smaller models fill
// only a prefix: 72 * 10 + 1 = 721 and 72 * 5 + 1 = 361.
const int64_t kMaxFeatures = 72 * 39 + 1;
const float kRegressionScale = 1.0f / 4194304.0f;  // 2^-22

enum Variant { kFull, kSmall, kFive };


// Only pointers to the compiled-in tables are stored, so nothing here is to be freed. The full
// model alone has a second set for starts from an earlier shape; for the other models fromShape
// has no effect.
void setStages(FOTTracker* t, int64_t type, bool fromShape)
{
    for (int s = 0; s < 4; ++s) {
        if (type == FOT_MODEL_FULL)
            t->stageMatrices[s] = fromShape ? fot_full_shape_stages[s] : fot_full_rect_stages[s];
        else if (type == FOT_MODEL_SMALL)
            t->stageMatrices[s] = fot_small_stages[s];
        else
            t->stageMatrices[s] = fot_five_stages[s];
    }
}

// Start shapes of the four orientations from the mean shape: 1 (x, y),
// 2 (y, S - x), 3 (S - y, x), 4 (S - x, S - y).
void deriveStartShapes(FOTTracker* t)
{
    const int64_t n = t->points;
    const float S = float(t->size);
    for (int64_t i = 0; i < n; ++i) {
        // With S = 200 a mean point (60, 80) gives (60, 80), (80, 140), (120, 60) and (140, 120).
        const FOTPoint2f m = t->meanShape[i];
        t->startShapes[0][i] = m;
        t->startShapes[1][i] = FOTPoint2f{m.y, S - m.x};
        t->startShapes[2][i] = FOTPoint2f{S - m.y, m.x};
        t->startShapes[3][i] = FOTPoint2f{S - m.x, S - m.y};
    }
}

// Relabels the images with the model's side while their storage stays at 200 x 200. t->size must
// already hold the new model's value.
void setImageSizes(FOTTracker* t)
{
    // The borders of the gradient images are never written by the
    // gradients: clear all four images so that nothing of an earlier model
    // (or frame) survives a switch.
    std::memset(t->work->pixels, 0, size_t(kImageSide * kImageSide));
    std::memset(t->scratch->pixels, 0, size_t(kImageSide * kImageSide));
    std::memset(t->magnitude->pixels, 0, size_t(kImageSide * kImageSide * 2));
    std::memset(t->orientation->pixels, 0, size_t(kImageSide * kImageSide * 2));
    for (FOTWorkImage* img : {t->work, t->scratch, t->magnitude, t->orientation}) {
        img->width = t->size;
        img->height = t->size;
    }
}

// Reads t->points and, through deriveStartShapes, t->size, so both must be set before the call.
void loadMeanShape(FOTTracker* t, const float* mean)
{
    for (int64_t i = 0; i < t->points; ++i)
        t->meanShape[i] = FOTPoint2f{mean[2 * i], mean[2 * i + 1]};
    deriveStartShapes(t);
}

// Rounds down, so -0.5 becomes -1 where a plain cast would give 0. Converting NaN or an
// out-of-range value to an integer is undefined in C++, hence NaN becomes 0 and large values,
// infinities included, stop at 1e15 either way.
int64_t floorToInt(float v)
{
    if (std::isnan(v))
        return 0;
    const double f = std::floor(double(v));
    if (f > 1e15)
        return int64_t(1e15);
    if (f < -1e15)
        return -int64_t(1e15);
    return static_cast<int64_t>(f);
}

void rotateShape(FOTPoint2f* out, const FOTPoint2f* in, int64_t n, int64_t S, float angle)
{
    FOTAffine m;
    get_rotamat(S, S, &m, angle);
    affine_shape(out, in, n, &m);
}

// An all-zero slot is what a lost face leaves in the output, so mode 2 uses this to refuse such a
// slot as a starting shape.
bool allZero(const FOTPoint* p, int64_t n)
{
    for (int64_t i = 0; i < n; ++i)
        if (p[i].x != 0 || p[i].y != 0)
            return false;
    return true;
}

// Runs one face through one model. The local crop is chosen first: from the given points in mode
// 2, from the last shape when a video face is followed, otherwise from rect. The regression then
// works in an upright square of side S, and the steps after the score undo the turns in reverse
// order before mapping to pixels. What is left in workShape, refShape, imageShape, angle and crop
// is the input of the next mode 1 call.
long trackFace(FOTTracker* t, const FOTImage* frame, int64_t orientation, int64_t mode, FOTPoint* points,
               FOTRect rect, Variant variant)
{
    if (!t)
        return FOT_ERR_TRACKER;
    if (!frame)
        return FOT_ERR_FRAME;
    if (!points)
        return FOT_ERR_POINTS;
    const int64_t wanted = variant == kFull ? FOT_MODEL_FULL : variant == kSmall ? FOT_MODEL_SMALL : FOT_MODEL_FIVE;
    const int64_t wantedPoints = variant == kFull ? 39 : variant == kSmall ? 10 : 5;
    // A switch also clears tracked, so a mode 1 call right after it starts from the rectangle.
    if (t->points != wantedPoints)
        change_model(t, wanted);
    if (mode > 2 || mode < 0)
        mode = 0;
    // Starting points carry their own rotation, which get_rotagl measures below, so mode 2 ignores
    // the orientation code.
    if (mode == 2)
        orientation = 1;
    else if (orientation < 1 || orientation > 4)
        orientation = 1;
    if (mode == 0)
        t->tracked = 0;

    const int64_t S = t->size;
    const int64_t n = t->points;
    const int64_t o = orientation - 1;
    FOTRect crop = rect;

    // 2. Start and crop rectangle.
    if (mode == 2) {
        if (allZero(points, n))
            return FOT_ERR_CROP;
        // From here on the given points play the part of a last result, so the rotation, yaw and
        // reference-shape steps apply to them too.
        t->tracked = 1;
        // Modes 0 and 2 write floor(x): a given point p names the pixel in
        // which the landmark lies, so it is read as that pixel's centre. Read
        // as p, every refinement of a still result would move the crop up
        // and left by a pixel.
        for (int64_t i = 0; i < n; ++i)
            t->imageShape[i] = FOTPoint2f{float(points[i].x) + 0.5f, float(points[i].y) + 0.5f};
        get_rotagl(t->imageShape, n, &t->angle);
        FOTRect r;
        // An empty rectangle must be refused here because its width and height are divisors below.
        if (get_rect(t->imageShape, t->startShapes[0], n, S, S, &r) != 0 || r.width <= 0 || r.height <= 0) {
            t->tracked = 0;
            return FOT_ERR_CROP;
        }
        crop = r;
        // Maps frame pixels into the square, multiplying before the integer division to keep
        // precision. With r.x = 100, r.width = 50 and S = 200, x = 110 gives 10 * 200 / 50 = 40.
        for (int64_t i = 0; i < n; ++i)
            t->workShape[i] = FOTPoint2f{float(((points[i].x - r.x) * S) / r.width),
                                         float(((points[i].y - r.y) * S) / r.height)};
        // The reference shape is kept with the in-plane rotation taken out, the pose in which the
        // yaw estimate and the fit below read it.
        rotateShape(t->refShape, t->workShape, n, S, -t->angle);
    } else if (!t->tracked) {
        t->angle = 0;
    } else {
        FOTRect r;
        // workShape was left in the frame's orientation by the last call, so it is matched with
        // the start shape of that orientation rather than with the upright one.
        if (get_rect(t->workShape, t->startShapes[o], n, S, S, &r) == 0 && r.width > 0) {
            // The rectangle is in units of the square and is scaled to pixels by the old crop's
            // side. With S = 200 and side = 300, r.x = 20 lies 30 pixels right of the old crop.
            // The width serves for both sides, which keeps the crop square.
            const int64_t side = t->crop.width;
            crop = FOTRect{r.x * side / S + t->crop.x, r.y * side / S + t->crop.y, r.width * side / S,
                           r.width * side / S};
        } else {
            // The last shape no longer places a crop: start this face over
            // from its rectangle.
            t->tracked = 0;
            t->angle = 0;
        }
    }
    // Copied only now, since the fallback above may have cleared the flag; the later steps must
    // agree on one value.
    const int64_t tracked = t->tracked;

    // 3. Rotation of the last result; the regression starts from the mean.
    get_rotamat(S, S, t->rotation, t->angle);
    init_points(t->workShape, t->meanShape, n);

    // 4. Yaw shift, or the fit to the last result.
    if (tracked) {
        if (variant == kFull) {
            static const int kYawPoints[24] = {7, 9, 11, 13, 15, 17, 19, 21, 23, 24, 25, 26,
                                               27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38};
            FOTPoint2f yawIn[24];
            for (int i = 0; i < 24; ++i)
                yawIn[i] = t->refShape[kYawPoints[i]];
            const float yaw = predict_yaw(yawIn, 24);
            // The shift is in pixels of the square and stays 0 for a yaw from -15 to 10. A yaw of
            // -18 gives 1 + 2 = 3, one of 16 gives -2 - 3 = -5, and -30 would give 7 and is held
            // at 6.
            int64_t shift = 0;
            if (yaw < -15)
                shift = static_cast<int64_t>((yaw + 15) / -3 + 2);
            else if (yaw > 10)
                shift = static_cast<int64_t>((10 - yaw) / 3 - 3);
            shift = shift < -6 ? -6 : shift > 6 ? 6 : shift;
            // The fit to the last shape is made only in video and only when the head is turned
            // enough for a shift; otherwise the mean shape is the start. Points 0 to 6 get weight
            // 0, and the yaw points are likewise taken from 7 upwards.
            if (mode == 1 && shift != 0) {
                int64_t w[39];
                for (int i = 0; i < 39; ++i)
                    w[i] = i < 7 ? 0 : 1;
                affine_pnts_xy(t->workShape, t->refShape, n, w);
            }
            for (int64_t i = 0; i < n; ++i)
                t->workShape[i].x += float(shift);
        } else if (mode == 1) {
            int64_t w[10];
            // In the small model points 0 to 5 weigh three times as much as the other four; the
            // five-point model weighs its points equally.
            for (int64_t i = 0; i < n; ++i)
                w[i] = variant == kSmall ? (i <= 5 ? 3 : 1) : 1;
            affine_pnts_xy(t->workShape, t->refShape, n, w);
        }
    }

    // 5-8. Crop, turn upright, remove the in-plane rotation, gradients.
    float scale = 1;
    const long crc = norm_face(t->work, frame, S, &t->crop, &scale, tracked, crop, orientation);
    if (crc != 0)
        return crc;
    // Both turns copy work to scratch and write the result back to work, so the next step can read
    // work whether or not a turn was needed. The quarter turn comes before the in-plane rotation,
    // and the shape is turned back in the opposite order.
    if (orientation != 1) {
        std::memcpy(t->scratch->pixels, t->work->pixels, size_t(S * S));
        rota_img(t->work, t->scratch, orientation);
    }
    if (tracked) {
        std::memcpy(t->scratch->pixels, t->work->pixels, size_t(S * S));
        affine_image(t->work, t->scratch, t->rotation);
    }
    cal_gradient(t->work, t->magnitude, t->orientation, t->orientationTable);

    // 9-10. Four regression stages.
    setStages(t, wanted, variant == kFull && (mode == 2 || (mode == 1 && tracked)));
    // Each stage reads its features at the shape the previous stage left, so extraction belongs
    // inside the loop. The integer offsets carry 22 fraction bits: 2097152 moves a coordinate by
    // 0.5 pixel of the square.
    for (int s = 0; s < 4; ++s) {
        extract_sifts(t->workShape, n, t->patch, t->magnitude, t->orientation, t->features, t->descriptor);
        cal_offsets(t->stageMatrices[s], t->features, t->offsetsInt, n);
        for (int64_t i = 0; i < 2 * n; ++i)
            t->offsets[i] = float(t->offsetsInt[i]) * kRegressionScale;
        update_points(t->workShape, t->offsets, n);
    }

    // 11. Score.
    if (mode == 1 || mode == 2) {
        // Saved before the shape is turned back, because the score and the next call's yaw
        // estimate need it upright, as the gradient images are.
        init_points(t->refShape, t->workShape, n);
        float score = 0;
        if (variant == kFull) {
            // The full score leaves out points 0 to 6: 32 points of 72 values match the 2304
            // weights. This overwrites the regression features, which are no longer needed.
            extract_sifts(t->workShape + 7, 32, t->patch, t->magnitude, t->orientation, t->features, t->descriptor);
            get_socre(t->features, t->scoreWeights, 32 * 72, &score);
        } else {
            extract_sifts(t->workShape, n, t->patch, t->magnitude, t->orientation, t->features, t->descriptor);
            get_socre(t->features, t->scoreWeights, 72 * n, &score);
            // The limit of 0.4 below applies to the doubled score, so the raw sum has to exceed
            // 0.2.
            score *= 2;
        }
        t->score = score;
    }

    // 12-15. Back into the crop's rotation and orientation, then to pixels.
    if (tracked) {
        rotateShape(t->workShape, t->workShape, n, S, t->angle);
        // Must come before norm_points overwrites imageShape, since the smoothing needs both the
        // old and the new shape.
        init_points(t->prevImageShape, t->imageShape, n);
    }
    if (variant == kFull)
        check_mouth_pnt(t->workShape, n);
    if (orientation != 1)
        rota_shape(t->workShape, t->workShape, n, S, S, orientation);
    norm_points(t->workShape, t->imageShape, n, t->crop.x, t->crop.y, scale);

    // 16-18. Smoothing against the last result, the reference shape, the angle.
    if (tracked) {
        // In mode 2 the previous shape is only the caller's starting points, so the refined result
        // is not blended with them.
        if (mode != 2) {
            const int64_t side = t->crop.width;
            // The division is between integers, so the value passed on is whole: a full-model side
            // of 500 gives 2, and a small-model side of 250 gives 2 * 250 / 100 = 5.
            const float a = variant == kFull ? float(side / S) : float(2 * side / S);
            avg2pnts(t->prevImageShape, t->imageShape, n, t->imageShape, orientation, 0, a);
            // Brings the smoothed shape back into the square, so the next crop and reference shape
            // follow the smoothed result and not the raw one.
            norm_pointsback(t->imageShape, t->workShape, n, t->crop.x, t->crop.y, scale);
        }
        rotateShape(t->refShape, t->workShape, n, S, -t->angle);
    }
    if (orientation != 1) {
        // Codes 2 and 3 undo each other and 4 undoes itself: (x, y) becomes (y, S - x) under 2,
        // and 3 turns that into (S - (S - x), y) = (x, y).
        const int64_t upright = orientation == 2 ? 3 : orientation == 3 ? 2 : 4;
        rota_shape(t->workShape, t->workShape, n, S, S, upright);
        rotateShape(t->refShape, t->workShape, n, S, -t->angle);
    }
    float angle = 0;
    get_rotagl(t->workShape, n, &angle);
    // The full model keeps its old angle until the new one differs by more than 0.04, so small
    // changes do not turn the next crop. The other models take over each new angle.
    if (variant != kFull || std::fabs(angle - t->angle) > 0.04f)
        t->angle = angle;
    get_rotamat(S, S, t->rotation, t->angle);
    // Returns the shape to the frame's orientation, in which the next video call matches it with
    // startShapes[o].
    if (orientation != 1)
        rota_shape(t->workShape, t->workShape, n, S, S, orientation);

    // 19. A result shrunk below 10 pixels is not a face.
    if (tracked) {
        // 0.15 lies below both limits, so in mode 1 the face is reported lost. Mode 2 only carries
        // the low score and still returns FOT_OK.
        FOTRect b;
        if (get_shape_bound(t->imageShape, n, &b) == 0 && (b.width < 10 || b.height < 10))
            t->score = 0.15f;
    }

    // 20-21. Output.
    long code = FOT_OK;
    if (mode == 1) {
        const float limit = variant == kFull ? 0.3f : 0.4f;
        // A score equal to the limit counts as lost, and so does NaN, for which the comparison is
        // false.
        if (t->score > limit) {
            // The full model rounds to the nearest pixel in video, so 12.6 gives 13, while the
            // smaller models round down to 12.
            const float half = variant == kFull ? 0.5f : 0.0f;
            for (int64_t i = 0; i < n; ++i)
                points[i] = FOTPoint{floorToInt(t->imageShape[i].x + half), floorToInt(t->imageShape[i].y + half)};
            t->tracked = 1;
        } else {
            // With tracked cleared, the next video call starts over from its rectangle with angle
            // 0.
            std::memset(points, 0, sizeof(FOTPoint) * size_t(n));
            std::memset(t->refShape, 0, sizeof(FOTPoint2f) * size_t(n));
            t->tracked = 0;
            code = FOT_LOST;
        }
    } else {
        // Mode 2 leaves tracked set, so a following mode 1 call can carry on from the refined
        // shape; after mode 0 the flag is clear.
        for (int64_t i = 0; i < n; ++i)
            points[i] = FOTPoint{floorToInt(t->imageShape[i].x), floorToInt(t->imageShape[i].y)};
    }
    bound_output(points, n, 0, 0, frame->width - 1, frame->height - 1);
    return code;
}

}  // namespace

// Loads another model without allocating. Size and point count are set before loadMeanShape and
// setImageSizes, which read them. A null tracker or unknown type returns 2 and changes nothing; a
// successful switch ends any tracking in progress.
long change_model(FOTTracker* t, int64_t type)
{
    if (!t)
        return 2;
    if (type == FOT_MODEL_FULL) {
        t->size = 200;
        t->patch = 15;
        t->featureLength = 2809;
        t->points = 39;
        t->scoreWeights = fot_full_score;
        setStages(t, type, false);
        loadMeanShape(t, fot_mean_shape39);
    } else if (type == FOT_MODEL_SMALL) {
        t->size = 100;
        t->patch = 9;
        t->featureLength = 721;
        t->points = 10;
        t->scoreWeights = fot_small_score;
        setStages(t, type, false);
        loadMeanShape(t, fot_mean_shape10);
    } else if (type == FOT_MODEL_FIVE) {
        t->size = 200;
        t->patch = 30;
        t->featureLength = 361;
        t->points = 5;
        // Five points need 5 * 72 = 360 weights, the first half of the small model's table.
        t->scoreWeights = fot_small_score;
        setStages(t, type, false);
        loadMeanShape(t, fot_mean_shape5);
    } else {
        return 2;
    }
    setImageSizes(t);
    t->tracked = 0;
    t->modelType = type;
    return 0;
}

// Allocates one tracker with the full model loaded, or returns null after releasing what was made.
// The struct is zeroed first, so a pointer not yet reached is null when the release runs.
FOTTracker* fot_create_one(void* memctx)
{
    FOTTracker* t = static_cast<FOTTracker*>(std::calloc(1, sizeof(FOTTracker)));
    if (!t)
        return nullptr;
    t->size = 200;
    t->stages = 4;
    t->featureLength = kMaxFeatures;
    t->points = 39;
    t->descriptorLength = 72;
    t->patch = 15;
    t->tracked = 0;
    bool ok = true;
    t->work = CreateImage(memctx, kImageSide, kImageSide, FOT_PIX_U8);
    t->scratch = CreateImage(memctx, kImageSide, kImageSide, FOT_PIX_U8);
    t->magnitude = CreateImage(memctx, kImageSide, kImageSide, FOT_PIX_I16);
    t->orientation = CreateImage(memctx, kImageSide, kImageSide, FOT_PIX_I16);
    // Only this array of four pointers belongs to the tracker; the matrices it points to are
    // static.
    t->stageMatrices = static_cast<const int16_t**>(std::calloc(4, sizeof(const int16_t*)));
    t->features = static_cast<int64_t*>(std::calloc(kMaxFeatures, sizeof(int64_t)));
    t->descriptor = static_cast<int64_t*>(std::calloc(72, sizeof(int64_t)));
    t->offsets = static_cast<float*>(std::calloc(2 * kMaxPoints, sizeof(float)));
    t->offsetsInt = static_cast<int64_t*>(std::calloc(2 * kMaxPoints, sizeof(int64_t)));
    // A failed allocation is noted in ok and the loops go on; the single test below must pass
    // before any of the buffers is filled.
    for (auto& s : t->startShapes) {
        s = static_cast<FOTPoint2f*>(std::calloc(kMaxPoints, sizeof(FOTPoint2f)));
        ok = ok && s;
    }
    for (FOTPoint2f** s : {&t->imageShape, &t->workShape, &t->prevImageShape, &t->meanShape, &t->refShape}) {
        *s = static_cast<FOTPoint2f*>(std::calloc(kMaxPoints, sizeof(FOTPoint2f)));
        ok = ok && *s;
    }
    t->rotation = static_cast<FOTAffine*>(std::calloc(1, sizeof(FOTAffine)));
    ok = ok && t->work && t->scratch && t->magnitude && t->orientation && t->stageMatrices && t->features &&
         t->descriptor && t->offsets && t->offsetsInt && t->rotation;
    if (ok) {
        setStages(t, FOT_MODEL_FULL, false);
        loadMeanShape(t, fot_mean_shape39);
        t->scoreWeights = fot_full_score;
        t->orientationTable = fot_orientation_table();
        get_rotamat(200, 200, t->rotation, 0);
        t->pool = BTThreadPoollInit(memctx, 2);
        ok = t->pool != nullptr;
    }
    if (!ok) {
        fot_release_one(memctx, &t);
        return nullptr;
    }
    t->modelType = 0;
    return t;
}

// Shuts the pool down before freeing the buffers its tasks work on, then clears the caller's
// pointer, so a second call does nothing.
void fot_release_one(void* memctx, FOTTracker** tracker)
{
    if (!tracker || !*tracker)
        return;
    FOTTracker* t = *tracker;
    if (t->pool)
        BTThreadPoolUninit(t->pool);
    ReleaseImage(memctx, t->work);
    ReleaseImage(memctx, t->scratch);
    ReleaseImage(memctx, t->magnitude);
    ReleaseImage(memctx, t->orientation);
    std::free(t->stageMatrices);
    std::free(t->features);
    std::free(t->descriptor);
    std::free(t->offsets);
    std::free(t->offsetsInt);
    for (auto* s : t->startShapes)
        std::free(s);
    std::free(t->imageShape);
    std::free(t->workShape);
    std::free(t->prevImageShape);
    std::free(t->meanShape);
    std::free(t->refShape);
    std::free(t->rotation);
    std::free(t);
    *tracker = nullptr;
}

// Gives two working trackers or none: if the second fails, fot_release frees the first and skips
// the null one.
FOTTrackerPair* fot_create(void* memctx)
{
    FOTTrackerPair* pair = static_cast<FOTTrackerPair*>(std::calloc(1, sizeof(FOTTrackerPair)));
    if (!pair)
        return nullptr;
    for (int i = 0; i < 2; ++i) {
        pair->trackers[i] = fot_create_one(memctx);
        if (!pair->trackers[i]) {
            fot_release(memctx, &pair);
            return nullptr;
        }
        // fot_create_one leaves modelType at 0, the small model's number, with the full tables
        // loaded. fot_search compares this field to decide on a switch, so it has to name the
        // loaded model.
        pair->trackers[i]->modelType = FOT_MODEL_FULL;
    }
    return pair;
}

void fot_release(void* memctx, FOTTrackerPair** pair)
{
    if (!pair || !*pair)
        return;
    // Tracker 0 goes first because fot_search queues both trackers' tasks on its pool, which must
    // be shut down before tracker 1's buffers are freed.
    fot_release_one(memctx, &(*pair)->trackers[0]);
    fot_release_one(memctx, &(*pair)->trackers[1]);
    std::free(*pair);
    *pair = nullptr;
}

long fot_tracking(void*, FOTTracker* tracker, const FOTImage* frame, int64_t orientation, int64_t mode,
                  FOTPoint* points, FOTRect rect)
{
    return trackFace(tracker, frame, orientation, mode, points, rect, kFull);
}

long fot_tracking_simple(void*, FOTTracker* tracker, const FOTImage* frame, int64_t orientation, int64_t mode,
                         FOTPoint* points, FOTRect rect)
{
    return trackFace(tracker, frame, orientation, mode, points, rect, kSmall);
}

long fot_tracking_5pnts(void*, FOTTracker* tracker, const FOTImage* frame, int64_t orientation, int64_t mode,
                        FOTPoint* points, FOTRect rect)
{
    return trackFace(tracker, frame, orientation, mode, points, rect, kFive);
}

// Pool job for one face. The task belongs to the caller and must stay alive until it has been
// waited for, as the result is written into it.
void cal_off_parallel(void* arg)
{
    FOTTask* task = static_cast<FOTTask*>(arg);
    if (!task)
        return;
    if (task->tracker && task->tracker->modelType != 0)
        task->result = fot_tracking(task->memctx, task->tracker, task->frame, task->orientation, task->mode,
                                    task->output, task->rect);
    else
        task->result = fot_tracking_simple(task->memctx, task->tracker, task->frame, task->orientation,
                                           task->mode, task->output, task->rect);
}

// Decides whether two rectangles show the same face. One of three tests is enough: near centres
// with similar size, one centre in the middle half of the other rectangle, or one rectangle
// strictly inside the other. A zero width, which map_faces uses for a tracker without a face,
// matches nothing.
bool is_same_rct(FOTRect a, FOTRect b)
{
    if (a.width == 0 || b.width == 0)
        return false;
    // Rectangles beyond any frame are no face (and would overflow the sums).
    const int64_t limit = int64_t(1) << 40;
    for (int64_t v : {a.x, a.y, a.width, a.height, b.x, b.y, b.width, b.height})
        if (v > limit || v < -limit)
            return false;
    const int64_t cxa = a.x + a.width / 2, cya = a.y + a.height / 2;
    const int64_t cxb = b.x + b.width / 2, cyb = b.y + b.height / 2;
    // Half the average side of the two rectangles: two of 100 x 100 give 400 / 8 = 50, so their
    // centres must be less than 50 pixels apart on each axis.
    const int64_t d = (a.width + a.height + b.width + b.height) / 8;
    const int64_t sb = b.width + b.height;
    if (std::llabs(cxa - cxb) < d && std::llabs(cya - cyb) < d && sb != 0) {
        const double ratio = double(a.width + a.height) / double(sb);
        if (ratio > 0.5 && ratio < 1.5)
            return true;
    }
    // For a rectangle from 0 to 100 the centre must lie strictly between 25 and 75 on both axes.
    auto centreInMiddle = [](int64_t cx, int64_t cy, const FOTRect& r) {
        return r.x + r.width / 4 < cx && cx < r.x + 3 * r.width / 4 && r.y + r.height / 4 < cy &&
               cy < r.y + 3 * r.height / 4;
    };
    if (centreInMiddle(cxa, cya, b) || centreInMiddle(cxb, cyb, a))
        return true;
    auto inside = [](const FOTRect& p, const FOTRect& q) {
        return p.x > q.x && p.x + p.width < q.x + q.width && p.y > q.y && p.y + p.height < q.y + q.height;
    };
    return inside(a, b) || inside(b, a);
}

static void resetTracker(FOTTracker* t)
{
    t->tracked = 0;
    std::memset(t->imageShape, 0, sizeof(FOTPoint2f) * kMaxPoints);
}

// Matches faces to trackers by the bounds of their last shapes, in list order, so the first
// matching face claims a tracker. Unmatched faces then get the trackers still free, reset so that
// they start from the new rectangle, and the rest keep -1. A tracker that nobody claimed is reset
// too, so it does not hold on to a face that has gone.
long map_faces(const FOTFaceList* faces, FOTTrackerPair* pair, int64_t* assignment)
{
    if (!faces || !pair || !assignment || !pair->trackers[0] || !pair->trackers[1])
        return 0;
    if (!faces->rects) {
        for (int64_t f = 0; f < faces->count; ++f)
            assignment[f] = -1;
        return 0;
    }
    FOTRect box[2];
    for (int k = 0; k < 2; ++k) {
        const FOTTracker* t = pair->trackers[k];
        box[k] = FOTRect{0, 0, 0, 0};
        if (t->tracked && t->points >= 3)
            get_shape_bound(t->imageShape, t->points, &box[k]);
    }
    bool taken[2] = {false, false};
    for (int64_t f = 0; f < faces->count; ++f) {
        assignment[f] = -1;
        if (!taken[0] && is_same_rct(box[0], faces->rects[f])) {
            assignment[f] = 0;
            taken[0] = true;
        }
        if (!taken[1] && is_same_rct(box[1], faces->rects[f])) {
            assignment[f] = 1;
            taken[1] = true;
        }
    }
    for (int64_t f = 0; f < faces->count; ++f) {
        if (assignment[f] != -1)
            continue;
        for (int k = 0; k < 2; ++k) {
            if (!taken[k]) {
                resetTracker(pair->trackers[k]);
                taken[k] = true;
                assignment[f] = k;
                break;
            }
        }
    }
    for (int k = 0; k < 2; ++k)
        if (!taken[k])
            resetTracker(pair->trackers[k]);
    return 0;
}

// Checks its arguments before anything is written; an empty list counts as success. The output
// must hold count slots of 39 or 10 points, depending on the model.
long fot_search(void* memctx, FOTTrackerPair* pair, const FOTImage* frame, const FOTFaceList* faces, int64_t mode,
                int64_t fullModel, FOTPoint* output)
{
    if (!pair || !pair->trackers[0] || !pair->trackers[1])
        return FOT_ERR_TRACKER;
    if (!output)
        return FOT_ERR_POINTS;
    if (!frame)
        return FOT_ERR_FRAME;
    if (!faces || faces->count <= 0)
        return FOT_OK;
    if (!faces->rects)
        return FOT_ERR_CROP;
    const int64_t type = fullModel ? FOT_MODEL_FULL : FOT_MODEL_SMALL;
    for (FOTTracker* t : pair->trackers)
        if (t->modelType != type)
            change_model(t, type);
    // Read after the switch above, since the point count sets the distance between slots.
    const int64_t stride = pair->trackers[0]->points;
    const int64_t count = faces->count;
    auto slot = [&](int64_t f) { return output + f * stride; };
    auto zero = [&](int64_t f) { std::memset(slot(f), 0, sizeof(FOTPoint) * size_t(stride)); };
    auto orientationOf = [&](int64_t f) { return faces->orientations ? faces->orientations[f] : int64_t(1); };
    auto track = [&](FOTTracker* t, int64_t f) {
        return fullModel ? fot_tracking(memctx, t, frame, orientationOf(f), mode, slot(f), faces->rects[f])
                         : fot_tracking_simple(memctx, t, frame, orientationOf(f), mode, slot(f), faces->rects[f]);
    };

    // True for 0 and 2 alone: 2 & ~2 is 0, while 1 and 3 both leave 1. Other values take the video
    // path below. One tracker can serve all faces here, because mode 0 clears its tracked flag and
    // mode 2 replaces its state from the given points.
    if ((mode & ~int64_t(2)) == 0) {
        for (int64_t f = 0; f < count; ++f) {
            const long rc = track(pair->trackers[0], f);
            if (rc != 0) {
                // Every face's slot is written: the failed face and those
                // after it get zeros.
                for (int64_t g = f; g < count; ++g)
                    zero(g);
                return rc;
            }
        }
        return FOT_OK;
    }

    // Video: at most one face per tracker.
    int64_t assignmentBuf[64];
    int64_t* assignment = count <= 64 ? assignmentBuf : static_cast<int64_t*>(std::malloc(sizeof(int64_t) * size_t(count)));
    if (!assignment) {
        for (int64_t f = 0; f < count; ++f)
            zero(f);
        return FOT_ERR_TRACKER;
    }
    map_faces(faces, pair, assignment);
    long result = FOT_OK;
    // A single face runs on the calling thread and does not touch the pool.
    if (count == 1) {
        if (assignment[0] < 0)
            zero(0);
        else
            result = track(pair->trackers[assignment[0]], 0);
    } else {
        // The tasks live on this stack frame, so no accepted task may still be running when the
        // function returns.
        FOTTask tasks[2];
        int ids[2] = {-1, -1};
        int64_t faceOf[2] = {-1, -1};
        BTThreadPool* pool = pair->trackers[0]->pool;
        for (int64_t f = 0; f < count; ++f) {
            const int64_t k = assignment[f];
            if (k < 0) {
                zero(f);
                continue;
            }
            // A tracker gets at most one face, so two running tasks do not share a tracker or an
            // output slot.
            tasks[k] = FOTTask{memctx, pair->trackers[k], frame, faces->rects[f], orientationOf(f), mode, 0, slot(f)};
            faceOf[k] = f;
            ids[k] = BTAddTaskInPool(pool, cal_off_parallel, &tasks[k]);
            if (ids[k] < 0) {
                tasks[k].result = ids[k];
                zero(f);
            }
        }
        // Goes on to the next task even after a failed wait and leaves the choice of the return
        // code to the loop below.
        for (int64_t f = 0; f < count; ++f) {
            const int64_t k = assignment[f];
            if (k < 0 || ids[k] < 0 || faceOf[k] != f)
                continue;
            const int rc = BTWaitTask(pool, ids[k]);
            if (rc != 0) {
                tasks[k].result = rc;
                zero(f);
            }
        }
        // Takes the first nonzero code in list order, whichever task finished first. Faces without
        // a tracker have zeros in their slots and do not affect the code.
        for (int64_t f = 0; f < count && result == FOT_OK; ++f) {
            const int64_t k = assignment[f];
            if (k >= 0 && faceOf[k] == f && tasks[k].result != 0)
                result = tasks[k].result;
        }
    }
    if (assignment != assignmentBuf)
        std::free(assignment);
    return result;
}
