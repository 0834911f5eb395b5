#pragma once

// The mouth mask of teeth whitening: the open mouth of one face in the
// reduced face area. Skin-coloured areas are grown from the skin edges of
// the face mask over the colour-ratio image (256 G / R, 255 where G >= R)
// in the half of the face toward the chin; non-skin cells that skin
// encloses on at least three sides are marked, and of the enclosed areas
// the one nearest the mouth landmarks (or the largest) is kept as 255.
// With it the 4-connected region labelling that the tooth mask shares.

#include "face/image/FRImg.h"
#include "face/image/FRMask.h"
#include "imaging/PXImageOffscreen.h"   // __tag_point

#include <cstdint>

// FROrientCode: where the chin lies in 30-degree sectors of the face's
// angle; 1 upright (chin toward larger y), 2 chin toward larger x, 3
// toward smaller x, 4 toward smaller y, 5 to 12 the sectors between.
typedef int32_t FROrientCode;
FROrientCode FRTW_OrientCode(int32_t angleDegrees);

// One (x, y) entry of the growth and labelling stacks.
struct AFSCellEntry
{
    int16_t x;
    int16_t y;
};

// ratio: 8-bit grey, W x H; faceMask: skin weights with a valid rectangle;
// points (mask cells) may be null; out: created, W x H. out ends with the
// chosen area at 255 and its valid rectangle (empty when none; also when
// the face mask's rectangle is empty). 0, -201, or FRMaskCreate's code.
long FRTW_GetMouthMask(void* memContext, const FRImg* ratio, const FRMask* faceMask, FROrientCode code,
                       const __tag_point* points, int32_t pointCount, FRMask* out);

// Grows skin from seed over the ratio view into the work view (bit 0 of a
// cell its visit flag): a cell within 12 of the seed's ratio takes 255 -
// 5 d^2 / 4 unless it holds more, cells above 219 are never regrown. Pushes
// stop while the stack (stackBytes / 4 entries) is nearly full. Sets the
// work view's valid rectangle to the grown box (maxima inclusive); returns
// 1 plus the number of pushes.
int32_t FRTW_GrowSeed(const FRImg* ratio, AFSCellEntry seed, FRMask* work, AFSCellEntry* stack, int32_t stackBytes);

// The line seeds: in every interior row (rows true) or column of the
// search rectangle, the first cell from each end whose face-mask value is
// at least 220, grown, with the visit flags cleared after a growth.
void FRTW_GrowFromBorders(const FRImg* ratio, const uint8_t* faceMask, int32_t faceMaskPitch, int32_t width,
                          int32_t height, bool rows, AFSCellEntry* stack, int32_t stackBytes, FRMask* work);

// 4-connected labelling of the cells of a W x H plane that member() takes,
// in row order, labels 1, 2, ... up to maxLabel: a fill pops a cell, skips
// it when it is not a member or has a label, labels it and, while the
// stack holds at most W x H - 4 entries, pushes its unlabelled member
// neighbours (down, left, right, up). visit(label, x, y, pushed) sees every
// labelled cell and every pushed entry; done(label, count, seedX, seedY)
// ends a region with count = 1 + its pushes. Returns the regions labelled, or -1 when the
// last label was used up (labelling stopped there).
template <typename Label, typename Member, typename Visit, typename Done>
int32_t AFSLabelRegions(Label* labels, int32_t labelPitch, int32_t width, int32_t height, int32_t maxLabel,
                        AFSCellEntry* stack, Member&& member, Visit&& visit, Done&& done)
{
    const int64_t room = static_cast<int64_t>(width) * height - 4;
    int32_t next = 0;
    for (int32_t sy = 0; sy < height; ++sy)
        for (int32_t sx = 0; sx < width; ++sx) {
            if (!member(sx, sy) || labels[static_cast<ptrdiff_t>(sy) * labelPitch + sx])
                continue;
            const Label label = static_cast<Label>(++next);
            int64_t top = 0, pushes = 0;
            stack[top++] = {static_cast<int16_t>(sx), static_cast<int16_t>(sy)};
            while (top > 0) {
                const AFSCellEntry e = stack[--top];
                Label& l = labels[static_cast<ptrdiff_t>(e.y) * labelPitch + e.x];
                if (l || !member(e.x, e.y))
                    continue;
                l = label;
                visit(label, e.x, e.y, false);
                if (top > room)
                    continue;
                const int32_t nx[4] = {e.x, e.x - 1, e.x + 1, e.x};
                const int32_t ny[4] = {e.y + 1, e.y, e.y, e.y - 1};
                for (int k = 0; k < 4; ++k) {
                    const int32_t x = nx[k], y = ny[k];
                    if (x < 0 || y < 0 || x >= width || y >= height || labels[static_cast<ptrdiff_t>(y) * labelPitch + x] ||
                        !member(x, y))
                        continue;
                    stack[top++] = {static_cast<int16_t>(x), static_cast<int16_t>(y)};
                    ++pushes;
                    visit(label, x, y, true);
                }
            }
            done(label, static_cast<int32_t>(1 + pushes), sx, sy);
            if (next >= maxLabel)
                return -1;
        }
    return next;
}
