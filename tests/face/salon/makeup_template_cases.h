#pragma once

// The default makeup template files as face_app compiles them in, for the
// tests: each kind's layout, the catalogue's entries, a file parsed into a
// face salon handle of its own, and a file run through its makeup effect on
// a synthetic face (the way the face salon's makeup pass sets it up).

#include <QFile>
#include <QString>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "face/makeup/AFMBlush.h"
#include "face/makeup/AFMEyeLash.h"
#include "face/makeup/AFMEyeLine.h"
#include "face/makeup/AFMEyeShadow.h"
#include "face/makeup/AFMHandle.h"
#include "face/makeup/AFMIrisColor.h"
#include "face/salon/FSTemplateFile.h"
#include "testsupport/afm_iris_face.h"

#include <gtest/gtest.h>

namespace makeuptest {

enum class Kind { Blush, Lens, Iris, LashLower, LashUpper, LineLower, LineUpper, Shadow };

// How each kind's file is laid out: its folder, record tag, model slot,
// format (0: one grey plane per colour), key points and pixel background.
struct KindInfo
{
    const char* folder;
    int tag;
    int slot;
    uint32_t format;
    int keys;
    uint8_t background;
};

inline KindInfo info(Kind k)
{
    switch (k) {
    case Kind::Blush: return {"blush", 20, 12, 0, 3, 0};
    case Kind::Lens: return {"contactlen", 13, 3, 51, 0, 255};
    case Kind::Iris: return {"eyeColor", 12, 2, 17, 0, 255};
    case Kind::LashLower: return {"eyeLashLower", 18, 8, 17, 3, 255};
    case Kind::LashUpper: return {"eyeLashUpper", 17, 7, 17, 3, 255};
    case Kind::LineLower: return {"eyeLineLower", 16, 6, 17, 3, 255};
    case Kind::LineUpper: return {"eyeLineUpper", 15, 5, 17, 3, 255};
    default: return {"eyeShadow", 19, 9, 0, 4, 0};
    }
}

struct Rgb
{
    int r, g, b;
    uint32_t word() const { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16; }
};

struct Entry
{
    Kind kind;
    std::string name;
    std::vector<Rgb> colours;   // blush and eye shadow only

    QString path() const
    {
        return QStringLiteral(":/%1/%2.tmt").arg(QLatin1String(info(kind).folder), QString::fromStdString(name));
    }
    bool actual() const { return name.find("actual") != std::string::npos; }
};

// The catalogue's default lists, in list order.
inline std::vector<Entry> catalogue()
{
    std::vector<Entry> e = {
        {Kind::Blush, "blush_default", {{254, 61, 91}}},
        {Kind::Blush, "dual_gaowei", {{255, 155, 155}, {255, 191, 139}}},
        {Kind::Blush, "dual_jiace", {{248, 173, 196}, {247, 132, 105}}},
        {Kind::Blush, "dual_shanxing", {{247, 132, 105}, {248, 173, 196}}},
        {Kind::Blush, "gaowei", {{248, 173, 196}}},
        {Kind::Blush, "jiace", {{248, 173, 196}}},
        {Kind::Blush, "shanxing", {{248, 173, 196}}},
    };
    auto numbered = [&](Kind k, const char* pattern, int count) {
        for (int n = 1; n <= count; ++n)
            e.push_back({k, QString::fromLatin1(pattern).arg(n).toStdString(), {}});
    };
    numbered(Kind::Lens, "contactlen_%1", 7);
    numbered(Kind::Lens, "contactlen_actual_%1", 7);
    numbered(Kind::Iris, "iris_gray_%1", 7);
    numbered(Kind::LashLower, "eyelash_lower%1", 9);
    numbered(Kind::LashUpper, "eyelash_upper%1", 11);
    numbered(Kind::LineLower, "eyeline_lower_%1", 7);
    numbered(Kind::LineUpper, "eyeline_upper_%1", 8);
    const std::vector<Entry> shadows = {
        {Kind::Shadow, "banyanyingzu", {{63, 128, 171}, {193, 155, 129}, {63, 128, 171}}},
        {Kind::Shadow, "bingyanglanlv", {{221, 123, 2}, {8, 122, 75}}},
        {Kind::Shadow, "eyeshadow12", {{69, 39, 22}, {253, 182, 159}}},
        {Kind::Shadow, "rimu", {{254, 247, 231}, {203, 139, 72}, {54, 23, 8}}},
        {Kind::Shadow, "lvse", {{153, 81, 41}, {150, 224, 237}, {254, 247, 231}}},
        {Kind::Shadow, "meizhuang8", {{140, 192, 206}, {140, 192, 206}}},
        {Kind::Shadow, "qingxinhaiyangzhuang", {{11, 105, 203}, {0, 0, 0}}},
        {Kind::Shadow, "shangxiashuangse", {{233, 218, 103}, {82, 32, 177}}},
        {Kind::Shadow, "sxyanxian", {{12, 237, 44}, {205, 0, 0}}},
        {Kind::Shadow, "taohuayanzhuang", {{218, 198, 185}, {227, 89, 98}, {54, 23, 8}}},
        {Kind::Shadow, "yanxunzuhe", {{173, 200, 79}, {173, 200, 79}, {205, 123, 20}}},
        {Kind::Shadow, "yaogunnvwang", {{221, 123, 2}, {8, 122, 75}, {205, 0, 0}}},
        {Kind::Shadow, "yuanjianbian", {{205, 122, 112}}},
        {Kind::Shadow, "zilv", {{142, 57, 239}, {54, 119, 2}}},
    };
    e.insert(e.end(), shadows.begin(), shadows.end());
    return e;
}

inline std::vector<uint8_t> readResource(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// A face salon handle that owns the models its slots receive.
struct Parsed
{
    std::unique_ptr<FSHandle> h{new FSHandle{}};
    FSFaceParam block{};
    std::vector<uint8_t> bytes;
    int64_t result = -1;

    explicit Parsed(const Entry& e) : Parsed(readResource(e.path())) {}
    explicit Parsed(std::vector<uint8_t> file) : bytes(std::move(file))
    {
        FSResetFaceParam(&block);
        result = FS_LoadParamFromConfig(h.get(), &block, bytes.data(), int64_t(bytes.size()));
    }
    ~Parsed()
    {
        for (FSModelSlot& s : h->modelSlots)
            FSModelRelease(nullptr, &s.model);
    }
    Parsed(const Parsed&) = delete;
    Parsed& operator=(const Parsed&) = delete;
    const FSModelSlot& slot(const Entry& e) const { return h->modelSlots[info(e.kind).slot]; }
    const AFMModel& model(const Entry& e) const { return slot(e).model; }
};

// What the block keeps of a file's record: the status array, the level
// (the lower lid records keep none; every file carries 50), the colours
// and the model pointer.
struct RecordView
{
    const uint8_t* status;
    int64_t level;
    std::vector<uint32_t> colours;
    const AFMModel* model;
};

inline constexpr int64_t kFileLevel = 50;

inline RecordView recordOf(const Entry& e, const FSFaceParam& p)
{
    auto list = [](const int32_t* c, int64_t n) {
        return std::vector<uint32_t>(c, c + std::max<int64_t>(0, std::min<int64_t>(n, 4)));
    };
    switch (e.kind) {
    case Kind::Blush:
        return {p.blush.status, p.blush.intensity[0], list(p.blush.colour, p.blush.colourCount), p.blush.model};
    case Kind::Shadow:
        return {p.eyeShadow.status, p.eyeShadow.intensity[0], list(p.eyeShadow.colour, p.eyeShadow.colourCount),
                p.eyeShadow.model};
    case Kind::Lens: return {p.lens.status, p.lens.intensity, {}, p.lens.model};
    case Kind::Iris: return {p.iris.status, p.iris.intensity, {}, p.iris.model};
    case Kind::LineUpper: return {p.upperEyeLine.status, p.upperEyeLine.intensity, {}, p.upperEyeLine.model};
    case Kind::LineLower: return {p.lowerEyeLine.status, kFileLevel, {}, p.lowerEyeLine.model};
    case Kind::LashUpper: return {p.upperEyeLash.status, p.upperEyeLash.intensity, {}, p.upperEyeLash.model};
    default: return {p.lowerEyeLash.status, kFileLevel, {}, p.lowerEyeLash.model};
    }
}


struct HandleDeleter
{
    void operator()(AFMHandle* h) const { AFM_UnInitialEngine(h); }
};

// A YUYV face with open eyes (the iris scene), its tracker landmarks and
// a makeup handle over it with the built-in model data.
struct Face
{
    afm_test::EyeScene scene;
    afm_test::YuvFrame frame;
    std::vector<__tag_point> points;
    std::unique_ptr<AFMHandle, HandleDeleter> handle;
    AFMImg image{};

    Face()
    {
        scene.face.size = 300;
        scene.width = scene.height = 480;
        scene.face.cx = scene.face.cy = 240;
        scene.irisRadius = 12;
        frame = afm_test::packYuv(afm_test::paintEyes(scene, nullptr), afm_test::YuvLayout::Yuyv);
        points = afm_test::trackerOnly(afm_test::fullFace(scene.face));
        image = frame.image();
        AFMHandle* h = nullptr;
        EXPECT_EQ(AFM_InitialEngine(nullptr, &h), 0);
        handle.reset(h);
        EXPECT_EQ(AFM_SetInputImage(h, &image), 0);
        EXPECT_EQ(AFM_SetModelData(h, g_afmBuiltinModelData, kAFMBuiltinModelDataSize), 0);
        EXPECT_EQ(AFM_SetInputFaceOutline(h, points.data(), 95), 0);
    }
};


inline const Entry& firstOf(const std::vector<Entry>& entries, Kind k)
{
    return *std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.kind == k; });
}

// Runs the file's effect the way the face salon's makeup pass sets it up
// from a parsed block (single intensity, the block's colours, the slot's
// model). Lower lines and lashes are drawn with the kind's first upper
// template, as the effects always paint the upper lid.
inline int64_t paint(Face& f, const Entry& e, const Parsed& p, const Parsed* upper)
{
    AFMHandle* h = f.handle.get();
    const RecordView r = recordOf(e, p.block);
    const AFMModel* m = &p.model(e);
    switch (e.kind) {
    case Kind::Blush:
        AFM_SetBlushModel(h, m);
        AFM_SetBlushIntensity(h, r.level);
        AFM_SetBlushMultiColor(h, r.colours.data(), int64_t(r.colours.size()));
        return AFM_Blush(h, &f.image, 0, 0);
    case Kind::Shadow: {
        AFM_SetEyeShadowIntensity(h, r.level);
        AFM_SetEyeShadowMultiColor(h, r.colours.data(), int64_t(r.colours.size()));
        AFM_SetEyeShadowModel(h, m);
        const int64_t sparkle[4] = {50, 50, 50, 50};
        AFM_SetEyeSparkleMultiIntensity(h, sparkle, int64_t(r.colours.size()));
        AFM_SetEyeGlitterIntensity(h, 0);
        return AFM_EyeShadow(h, &f.image, 0, 0);
    }
    case Kind::Iris:
        AFM_SetIrisIntensity(h, r.level);
        AFM_SetIrisColor(h, int32_t(Rgb{29, 119, 149}.word()));
        AFM_SetIrisModel(h, m);
        return AFM_IrisColor(h, &f.image);
    case Kind::Lens:
        AFM_SetContactLenIntensity(h, r.level);
        AFM_SetLenModel(h, m, std::strstr(FS_GetModelName(nullptr, &p.slot(e)), "actual") != nullptr ? 1 : 0);
        return AFM_ContactLen(h, &f.image);
    default: {
        // Lines and lashes share one pattern of setters.
        struct Lid
        {
            int64_t (*intensity)(AFMHandle*, int64_t);
            int64_t (*colour)(AFMHandle*, uint32_t);
            int64_t (*upperModel)(AFMHandle*, const AFMModel*);
            int64_t (*lowerOn)(AFMHandle*, int64_t);
            int64_t (*lowerModel)(AFMHandle*, const AFMModel*);
            int64_t (*apply)(AFMHandle*, const AFMImg*, int64_t, int64_t);
            Rgb ink;
            Kind upperKind;
        };
        const bool line = e.kind == Kind::LineUpper || e.kind == Kind::LineLower;
        const Lid lid = line ? Lid{AFM_SetEyeLineIntensity, AFM_SetEyeLineColor, AFM_SetUpperEyeLineModel,
                                   AFM_EnableLowerEyeLine, AFM_SetLowerEyeLineModel, AFM_EyeLine, {41, 34, 30},
                                   Kind::LineUpper}
                             : Lid{AFM_SetLashIntensity, AFM_SetEyeLashColor, AFM_SetUpperEyeLashModel,
                                   AFM_EnableLowerEyeLash, AFM_SetLowerEyeLashModel, AFM_EyeLash, {74, 57, 48},
                                   Kind::LashUpper};
        const bool isUpper = e.kind == lid.upperKind;
        lid.intensity(h, kFileLevel);
        lid.colour(h, lid.ink.word());
        lid.upperModel(h, isUpper ? m : &upper->model(firstOf(catalogue(), lid.upperKind)));
        lid.lowerOn(h, isUpper ? 0 : 1);
        if (!isUpper)
            lid.lowerModel(h, m);
        return lid.apply(h, &f.image, 0, 0);
    }
    }
}

} // namespace makeuptest
