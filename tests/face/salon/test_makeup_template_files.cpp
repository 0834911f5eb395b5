// The default makeup template files as face_app compiles them in: the
// catalogue's 77 entries against the resource tree (none missing, none
// extra), every file parsed into its slot with its tag, planes, key points
// (in the effects' order, for the face's first side), colours and model
// name and written back byte for byte from what was parsed, and every file run through its makeup effect on a synthetic
// face, where it must succeed, paint, and leave every pixel outside the
// effect's region as it was. No call initialises the resources: linking
// face_app is enough.

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "face/salon/FSTemplateFile.h"
#include "fs_template_writer.h"
#include "makeup_template_cases.h"

namespace {

using namespace makeuptest;

int planesOf(uint32_t format) { return format == 51 ? 1 : int(format) - 16; }
int bytesPerPixel(uint32_t format) { return format == 51 ? 3 : 1; }

TEST(MakeupTemplateFiles, ResourceTreeHoldsExactlyTheCatalogueEntries)
{
    const std::vector<Entry> entries = catalogue();
    ASSERT_EQ(entries.size(), 77u);
    std::set<QString> expected, folders;
    for (const Entry& e : entries) {
        EXPECT_TRUE(expected.insert(e.path()).second) << e.name;
        folders.insert(QStringLiteral(":/%1").arg(QLatin1String(info(e.kind).folder)));
    }
    const std::vector<std::pair<Kind, size_t>> counts = {
        {Kind::Blush, 7},     {Kind::Lens, 14},      {Kind::Iris, 7},      {Kind::LashLower, 9},
        {Kind::LashUpper, 11}, {Kind::LineLower, 7}, {Kind::LineUpper, 8}, {Kind::Shadow, 14}};
    for (const auto& [kind, count] : counts)
        EXPECT_EQ(size_t(std::count_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.kind == kind; })),
                  count)
            << info(kind).folder;
    std::set<QString> present;
    for (const QString& folder : folders) {
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            present.insert(it.next());
    }
    for (const QString& p : expected)
        EXPECT_EQ(present.count(p), 1u) << "missing " << p.toStdString();
    for (const QString& p : present)
        EXPECT_EQ(expected.count(p), 1u) << "not in the catalogue " << p.toStdString();
}

TEST(MakeupTemplateFiles, EveryFileParsesIntoItsSlot)
{
    for (const Entry& e : catalogue()) {
        SCOPED_TRACE(e.name);
        const KindInfo k = info(e.kind);
        Parsed p(e);
        ASSERT_FALSE(p.bytes.empty());
        EXPECT_LE(p.bytes.size(), 16u * 1024u);
        ASSERT_EQ(p.result, 0);
        int32_t tag;
        std::memcpy(&tag, p.bytes.data(), 4);
        EXPECT_EQ(tag, k.tag);

        const AFMModel& m = p.model(e);
        const uint32_t format = k.format != 0 ? k.format : uint32_t(16 + e.colours.size());
        ASSERT_EQ(m.image.format, format);
        ASSERT_EQ(m.keyPointCount, k.keys);
        const RecordView r = recordOf(e, p.block);
        EXPECT_EQ(r.model, &m);
        EXPECT_TRUE(std::all_of(r.status, r.status + kFSMaxFaces, [](uint8_t s) { return s == 1; }));
        EXPECT_EQ(r.level, kFileLevel);
        std::vector<uint32_t> words;
        for (const Rgb& c : e.colours)
            words.push_back(c.word());
        EXPECT_EQ(r.colours, words);
        const std::string name = FS_GetModelName(nullptr, &p.slot(e));
        EXPECT_EQ(name, e.name);
        EXPECT_EQ(name.find("actual") != std::string::npos, e.actual());

        // Planes at the pitch the effects assume; eye-shadow widths a
        // multiple of 4; key points inside the picture.
        const int w = m.image.width, h = m.image.height;
        EXPECT_EQ(m.image.pitch[0], (w * bytesPerPixel(format) + 3) & ~3);
        if (e.kind == Kind::Shadow) {
            EXPECT_EQ(w % 4, 0);
        }
        for (int i = 0; i < m.keyPointCount; ++i) {
            EXPECT_TRUE(m.keyPoints[i].x >= 0 && m.keyPoints[i].x < w) << i;
            EXPECT_TRUE(m.keyPoints[i].y >= 0 && m.keyPoints[i].y < h) << i;
        }
        // Drawn for the face's first side, key points in the effects'
        // order: the outer eye corner left of the inner one, the upper lid
        // above the corners and the lower lid below; the cheek's contour
        // point left of the mouth corner, the eye corner above both.
        const __tag_point* kp = m.keyPoints;
        switch (e.kind) {
        case Kind::Blush:
            EXPECT_LT(kp[0].x, kp[2].x);
            EXPECT_LT(kp[1].y, std::min(kp[0].y, kp[2].y));
            break;
        case Kind::Shadow:
            EXPECT_LT(kp[0].x, kp[2].x);
            EXPECT_LT(kp[1].y, std::min(kp[0].y, kp[2].y));
            EXPECT_GT(kp[3].y, std::max(kp[0].y, kp[2].y));
            break;
        case Kind::LineUpper:
        case Kind::LashUpper:
        case Kind::LineLower:
        case Kind::LashLower: {
            const bool upperLid = e.kind == Kind::LineUpper || e.kind == Kind::LashUpper;
            EXPECT_TRUE(kp[0].x < kp[1].x && kp[1].x < kp[2].x);
            if (upperLid) {
                EXPECT_LT(kp[1].y, std::min(kp[0].y, kp[2].y));
            } else {
                EXPECT_GT(kp[1].y, std::max(kp[0].y, kp[2].y));
            }
            break;
        }
        default:
            break;
        }
        // Every plane has the background on its border and a shape inside:
        // weights for blush and shadow, dark marks on 255 for the rest.
        for (int c = 0; c < planesOf(format); ++c) {
            SCOPED_TRACE(c);
            const uint8_t* px = m.image.plane[c];
            const int pitch = m.image.pitch[c], rowBytes = w * bytesPerPixel(format);
            int border = 0, inkMin = 255, inkMax = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < rowBytes; ++x) {
                    const uint8_t v = px[y * pitch + x];
                    const int col = x / bytesPerPixel(format);
                    if ((y == 0 || y == h - 1 || col == 0 || col == w - 1) && v != k.background)
                        ++border;
                    inkMin = std::min<int>(inkMin, v);
                    inkMax = std::max<int>(inkMax, v);
                }
            EXPECT_EQ(border, 0);
            if (k.background == 0) {
                EXPECT_GE(inkMax, 128);
            } else {
                EXPECT_LE(inkMin, 128);
            }
        }
    }
}

TEST(MakeupTemplateFiles, EveryFileWritesBackToItsOwnBytes)
{
    // What the parser kept, written again by the writer's rules, must be
    // the file: nothing was lost or misread.
    for (const Entry& e : catalogue()) {
        SCOPED_TRACE(e.name);
        Parsed p(e);
        ASSERT_EQ(p.result, 0);
        const AFMModel& m = p.model(e);
        const RecordView r = recordOf(e, p.block);
        std::vector<__tag_point> keys(m.keyPoints, m.keyPoints + m.keyPointCount);
        std::vector<fs_test::Bytes> planes;
        for (int c = 0; c < planesOf(m.image.format); ++c)
            planes.emplace_back(m.image.plane[c], m.image.plane[c] + size_t(m.image.pitch[c]) * m.image.height);
        fs_test::TemplateWriter w;
        w.modelPlanes(info(e.kind).tag, r.status[0], uint32_t(r.level), keys, m.image.format,
                      uint32_t(m.image.width), uint32_t(m.image.height), uint32_t(m.image.pitch[0]), planes,
                      r.colours, FS_GetModelName(nullptr, &p.slot(e)));
        EXPECT_TRUE(w.b == p.bytes);
    }
}

// --- each file through its effect -------------------------------------------

struct Box
{
    int left, top, right, bottom;   // right and bottom exclusive
    bool holds(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// The bounding box of some landmarks widened by the given fractions of
// its own width (left and right) and of `unit` (up and down).
Box around(const std::vector<__tag_point>& pts, std::initializer_list<int> which, double side, double up,
           double down, double unit)
{
    Box b{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
    for (int i : which) {
        b.left = std::min(b.left, pts[size_t(i)].x);
        b.top = std::min(b.top, pts[size_t(i)].y);
        b.right = std::max(b.right, pts[size_t(i)].x + 1);
        b.bottom = std::max(b.bottom, pts[size_t(i)].y + 1);
    }
    const int w = b.right - b.left;
    return {b.left - int(side * w), b.top - int(up * unit), b.right + int(side * w), b.bottom + int(down * unit)};
}

// Where an effect of this kind may paint: the cheeks for blush, the eyes
// with the lids and the brow bone for shadow, lines and lashes, the eye
// openings for iris and lens.
std::vector<Box> regionOf(Kind k, const std::vector<__tag_point>& pts, double faceSize)
{
    const double eye = pts[45].x - pts[39].x;
    switch (k) {
    case Kind::Blush:
        return {around(pts, {3, 39, 75}, 0.25, 0.05 * faceSize, 0.1 * faceSize, 1.0),
                around(pts, {15, 57, 81}, 0.25, 0.05 * faceSize, 0.1 * faceSize, 1.0)};
    case Kind::Iris:
    case Kind::Lens:
        return {around(pts, {39, 42, 45, 48}, 0.2, 0.3, 0.3, eye), around(pts, {51, 54, 57, 60}, 0.2, 0.3, 0.3, eye)};
    default:
        return {around(pts, {39, 42, 45, 48}, 0.6, 1.0, 0.6, eye), around(pts, {51, 54, 57, 60}, 0.6, 1.0, 0.6, eye)};
    }
}

struct Change
{
    int64_t inside = 0, outside = 0;
};

// Changed pixels of a YUYV frame (luma, or the chroma of its pair) inside
// and outside the region.
Change compare(const afm_test::YuvFrame& now, const afm_test::YuvFrame& before, const std::vector<Box>& region)
{
    Change c;
    for (int y = 0; y < now.height; ++y)
        for (int x = 0; x < now.width; ++x) {
            const size_t pair = size_t(y * now.pitch0 + 4 * (x / 2));
            const bool differs = now.p0[size_t(y * now.pitch0 + 2 * x)] != before.p0[size_t(y * now.pitch0 + 2 * x)] ||
                                 now.p0[pair + 1] != before.p0[pair + 1] || now.p0[pair + 3] != before.p0[pair + 3];
            if (!differs)
                continue;
            // A pair's chroma is shared: either pixel inside lets both change.
            const int x0 = x & ~1;
            const bool in = std::any_of(region.begin(), region.end(),
                                        [&](const Box& b) { return b.holds(x0, y) || b.holds(x0 + 1, y); });
            ++(in ? c.inside : c.outside);
        }
    return c;
}

TEST(MakeupTemplateFiles, EachFilePaintsOnlyItsEffectsRegion)
{
    const std::vector<Entry> entries = catalogue();
    const Parsed upperLine(firstOf(entries, Kind::LineUpper)), upperLash(firstOf(entries, Kind::LashUpper));
    const Face pristine;
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        Parsed p(e);
        ASSERT_EQ(p.result, 0);
        const bool lower = e.kind == Kind::LineLower || e.kind == Kind::LashLower;
        const Parsed* upper = e.kind == Kind::LineLower ? &upperLine : &upperLash;
        Face f;
        ASSERT_EQ(paint(f, e, p, upper), 0);
        const std::vector<Box> region = regionOf(e.kind, f.points, f.scene.face.size);
        const Change c = compare(f.frame, pristine.frame, region);
        EXPECT_EQ(c.outside, 0);
        EXPECT_GE(c.inside, 40);
        if (lower) {
            // The lower lid adds to what the upper template paints alone.
            Face upperOnly;
            const Entry& first = firstOf(entries, e.kind == Kind::LineLower ? Kind::LineUpper : Kind::LashUpper);
            ASSERT_EQ(paint(upperOnly, first, *upper, upper), 0);
            EXPECT_GE(compare(f.frame, upperOnly.frame, region).inside, 20);
        }
    }
}

} // namespace
