/*
 * Labels the connected components of a 32-bit image and can reduce that image to one chosen
 * component. Both labelling entry points run through label: a first pass hands out provisional
 * labels and records their unions in a table of parents, a second swaps in final labels and
 * gathers area and centre sums. pickRegion runs one of the two labellings on a copy of its input,
 * walks the resulting list and rewrites the input from the label image. The list comes from
 * calloc, so whoever receives it releases it with free, as pickRegion does.
 */
#include "face/matting/FMLabel.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kBadValue = -4002;
constexpr int32_t kNull = -4003;
constexpr int32_t kNoMemory = -201;

int32_t* row32(const FMMyImg* img, int32_t y)
{
    return reinterpret_cast<int32_t*>(static_cast<uint8_t*>(img->data) + static_cast<ptrdiff_t>(y) * img->step);
}

// A provisional region: its parent label and box.
struct Provisional
{
    int32_t parent, left, top, right, bottom;
};

void mergeBox(Provisional& into, const Provisional& from)
{
    into.left = from.left < into.left ? from.left : into.left;
    into.top = from.top < into.top ? from.top : into.top;
    into.right = from.right > into.right ? from.right : into.right;
    into.bottom = from.bottom > into.bottom ? from.bottom : into.bottom;
}

// How the centre quotient is formed: on 64-bit integers, or in single precision, which holds
// integers exactly only up to 2^24 and so can round a large coordinate sum before the division.
enum class Centre { Integer, Single };

int32_t label(void*, const FMMyImg* input, int32_t b, FMMyImg* labels, FMRegion** regions, Centre centre)
{
    if (!input || !labels || !regions || !input->data || !labels->data)
        return kNull;
    *regions = nullptr;
    const int32_t w = input->width, h = input->height;
    if (labels->width != w || labels->height != h || input->depth != 32 || labels->depth != 32)
        return kBadValue;
    // Filled before any labelling, so pixels that the passes skip already hold the background
    // value.
    for (int32_t y = 0; y < h; ++y) {
        int32_t* l = row32(labels, y);
        for (int32_t x = 0; x < w; ++x)
            l[x] = b;
    }
    if (w <= 0 || h <= 0)
        return 0;
    // The first row and column count as background.
    auto in = [&](int32_t x, int32_t y) { return x > 0 && y > 0 && row32(input, y)[x] != b; };
    auto lab = [&](int32_t x, int32_t y) { return row32(labels, y)[x]; };
    const size_t limit = static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2) + 2;
    std::vector<Provisional> table;
    try {
        table.reserve(limit);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    table.push_back({0, 0, 0, 0, 0});   // label 0 unused
    // A parent is at most its own label, and equal to it only at a root, so the walk goes strictly
    // down and ends.
    auto root = [&](int32_t k) {
        while (table[k].parent < k)
            k = table[k].parent;
        return k;
    };
    // Joins two sets under the smaller root and points the labels on both paths straight at it:
    // joining 5 and 3, whose roots are 4 and 2, leaves 5, 4 and 3 with parent 2. The smaller root
    // has to win, since root and the final numbering rely on parents not exceeding their labels.
    auto unite = [&](int32_t x, int32_t y) {
        const int32_t rx = root(x), ry = root(y);
        const int32_t r = rx < ry ? rx : ry;
        for (int32_t k : {x, y}) {
            while (table[k].parent < k) {
                const int32_t next = table[k].parent;
                table[k].parent = r;
                k = next;
            }
            table[k].parent = r;
        }
        mergeBox(table[r], table[rx]);
        mergeBox(table[r], table[ry]);
        return r;
    };
    for (int32_t y = 1; y < h; ++y)
        for (int32_t x = 1; x < w; ++x) {
            if (!in(x, y))
                continue;
            const bool u = in(x, y - 1), ul = in(x - 1, y - 1), ur = x + 1 < w && in(x + 1, y - 1), l = in(x - 1, y);
            // The label above, or the union of the two upper diagonals or
            // of the upper right and the left, or the one neighbour there
            // is (one step along its parent), or a new label.
            int32_t k;
            // No union is needed here: the pixel above touches the other three neighbours, so they
            // are joined already. The upper left and the left pixel touch each other too, so the
            // next case needs only one of them.
            if (u)
                k = table[lab(x, y - 1)].parent;
            else if (ur && (ul || l))
                k = unite(lab(x + 1, y - 1), ul ? lab(x - 1, y - 1) : lab(x - 1, y));
            else if (ur || ul || l)
                k = table[ur ? lab(x + 1, y - 1) : ul ? lab(x - 1, y - 1) : lab(x - 1, y)].parent;
            else {
                k = static_cast<int32_t>(table.size());
                table.push_back({k, x, y, x, y});
            }
            // k may not be a root after the single parent step; its box still counts, because the
            // numbering loop merges non-root boxes into their roots.
            mergeBox(table[k], Provisional{k, x, y, x, y});
            row32(labels, y)[x] = k;
        }
    // Final labels in increasing order of the roots; boxes into the roots.
    const int32_t provisional = static_cast<int32_t>(table.size()) - 1;
    std::vector<int32_t> final(static_cast<size_t>(provisional) + 1, 0);
    int32_t n = 0;
    // Ascending order matters: a root is smaller than the labels under it, so its final number is
    // set before they copy it. With 2 and 3 under root 1, and 4 a root, the final numbers are 1,
    // 1, 1, 2.
    for (int32_t k = 1; k <= provisional; ++k) {
        if (table[k].parent < k) {
            const int32_t r = root(k);
            final[k] = final[r];
            mergeBox(table[r], table[k]);
        } else {
            final[k] = ++n;
        }
    }
    if (n == 0)
        return 0;
    auto* list = static_cast<FMRegion*>(std::calloc(static_cast<size_t>(n), sizeof(FMRegion)));
    if (!list)
        return kNoMemory;
    for (int32_t k = 1; k <= provisional; ++k)
        if (table[k].parent == k) {
            FMRegion& g = list[final[k] - 1];
            g = {final[k], table[k].left, table[k].top, table[k].right, table[k].bottom, 0, 0, 0};
        }
    std::vector<uint64_t> sx(static_cast<size_t>(n), 0), sy(static_cast<size_t>(n), 0);
    for (int32_t y = 1; y < h; ++y) {
        int32_t* l = row32(labels, y);
        for (int32_t x = 1; x < w; ++x) {
            // Tests the input again, not the label image, because the background value may equal a
            // provisional label.
            if (!in(x, y))
                continue;
            l[x] = final[l[x]];
            if (y < h - 1 && x < w - 1) {
                FMRegion& g = list[l[x] - 1];
                ++g.area;
                sx[l[x] - 1] += static_cast<uint64_t>(x);
                sy[l[x] - 1] += static_cast<uint64_t>(y);
            }
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        FMRegion& g = list[i];
        if (g.area == 0) {
            g.centreX = (g.left + g.right) / 2;
            g.centreY = (g.top + g.bottom) / 2;
        } else if (centre == Centre::Integer) {
            g.centreX = static_cast<int32_t>(sx[i] / static_cast<uint64_t>(g.area));
            g.centreY = static_cast<int32_t>(sy[i] / static_cast<uint64_t>(g.area));
        } else {
            g.centreX = static_cast<int32_t>(static_cast<float>(sx[i]) / static_cast<float>(g.area));
            g.centreY = static_cast<int32_t>(static_cast<float>(sy[i]) / static_cast<float>(g.area));
        }
    }
    *regions = list;
    return n;
}

int32_t pickRegion(void* mem, FMMyImg* input, int32_t b, FRRect* box, FRRect reference, bool viaRows, int32_t off)
{
    if (!input || !box || !input->data)
        return kNull;
    // The labelling through FM_Connectivity_labeling overwrites the first row and column of what
    // it is given. Working on a copy leaves the input untouched when an error occurs or no
    // component is picked.
    FMMyImg* copy = FM_CopyImg(mem, input);
    FMMyImg* labels = FM_CreateImg(mem, input->width, input->height, 32, 1);
    if (!copy || !labels) {
        FM_ReleaseImg(mem, &copy);
        FM_ReleaseImg(mem, &labels);
        return kNoMemory;
    }
    FMRegion* list = nullptr;
    const int32_t n = viaRows ? FM_Connectivity_labeling(mem, copy, b, labels, &list)
                              : FM_Connectivity_labeling2(mem, copy, b, labels, &list);
    int32_t count = n < 0 ? n : 0;
    if (n > 0) {
        const int64_t cx = (int64_t{reference.left} + reference.right) / 2;
        const int64_t cy = (int64_t{reference.top} + reference.bottom) / 2;
        int64_t pickArea = 1;
        int64_t pickDistance = int64_t{input->width} * input->width + int64_t{input->height} * input->height;
        int32_t pick = -1;
        for (int32_t i = 0; i < n; ++i) {
            const FMRegion& g = list[i];
            const int64_t dx = g.centreX - cx, dy = g.centreY - cy, d = dx * dx + dy * dy;
            // Against a pick of area 100, a component of 180 or more replaces it wherever it lies,
            // one of 81 to 179 only if nearer, and one of 80 or less does not. The outcome depends
            // on list order, as each new pick resets both measures. A component of area 0 fails
            // both tests even against the starting values.
            if (g.area >= 1.8 * pickArea || (g.area > 0.8 * pickArea && d < pickDistance)) {
                pick = i;
                pickArea = g.area;
                pickDistance = d;
            }
        }
        if (pick >= 0) {
            const FMRegion& g = list[pick];
            *box = {g.left, g.top, g.right, g.bottom};
            for (int32_t y = 0; y < input->height; ++y) {
                int32_t* v = row32(input, y);
                const int32_t* l = row32(labels, y);
                for (int32_t x = 0; x < input->width; ++x) {
                    const bool on = l[x] == g.label && l[x] != b;
                    v[x] = on ? 255 : off;
                    // Counts the last row and column too, which the region's area leaves out, so
                    // the result can exceed that area.
                    count += on;
                }
            }
        }
    }
    std::free(list);
    FM_ReleaseImg(mem, &copy);
    FM_ReleaseImg(mem, &labels);
    return count;
}

} // namespace

int32_t FM_Connectivity_labeling2(void* mem, const FMMyImg* input, int32_t background, FMMyImg* labels,
                                  FMRegion** regions)
{
    return label(mem, input, background, labels, regions, Centre::Integer);
}

int32_t FM_Connectivity_labeling(void* mem, FMMyImg* input, int32_t background, FMMyImg* labels, FMRegion** regions)
{
    // The depth is tested before label does so, because these writes already treat the rows as
    // 32-bit values.
    if (input && input->data && input->depth == 32) {
        for (int32_t x = 0; x < input->width && input->height > 0; ++x)
            row32(input, 0)[x] = background;
        for (int32_t y = 0; y < input->height && input->width > 0; ++y)
            row32(input, y)[0] = background;
    }
    return label(mem, input, background, labels, regions, Centre::Single);
}

int32_t FM_Maxregion_labeling(void* mem, FMMyImg* input, int32_t background, FRRect* box, FRRect reference)
{
    return pickRegion(mem, input, background, box, reference, false, 0);
}

int32_t FM_Maxregion_labeling2(void* mem, FMMyImg* input, int32_t background, FRRect* box, FRRect reference)
{
    return pickRegion(mem, input, background, box, reference, true, 64);
}
