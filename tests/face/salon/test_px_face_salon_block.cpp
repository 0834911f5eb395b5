// A face's retouch record as its parameter block: every record field in its
// block field at the face's own byte, the statuses as given, blemish
// removal as on/off, the colours as 0x00BBGGRR words, and the makeup
// template files read for the kinds that are switched on and no others.

#include "face/salon/PXFaceSalonBlock.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>

#include "face/salon/FSHandle.h"

namespace {

// Turns a retouch record into a parameter block for one face and checks the statuses, numbers and
// colours that arrive, and which template files are asked for. Most tests go through a helper that
// creates an engine handle, fills a zeroed block and logs each path the fill requests, answering
// with no bytes, so no template file has to exist. The block and the log are then compared with
// what the record held. The damaged-file test calls the fill itself because it needs a loader that
// returns bad bytes.
struct Handle
{
    FSHandle* h = nullptr;
    Handle() { EXPECT_EQ(FS_Create(nullptr, nullptr, &h), 0); }
    ~Handle() { FS_Release(h); }
};

// Fills a zeroed block of face `face` and records the template files read.
struct Filled
{
    // Has to start zeroed: onlyByte() takes any nonzero status at another face's index as a stray
    // write.
    FSFaceParam block{};
    QStringList read;

    Filled(const PXFaceSalonParameters& record, int face)
    {
        // The handle lasts only for this constructor, while the block and the list of paths are
        // read by the tests afterwards.
        Handle handle;
        // The paths are appended as the fill asks for them, so the list also records the order of
        // the requests.
        PXFaceSalonFillBlock(handle.h, record, face, &block, [this](const QString& path) {
            read << path;
            return QByteArray();
        });
    }
};

// Every status byte of every record of the block but `face` is 0.
bool onlyByte(const FSFaceParam& block, int face)
{
    // Walking the status arrays by number also covers those that no test names. The byte of the
    // face itself is skipped, so its value has to be checked separately.
    for (int k = 0; k < kFSStatusArrayCount; ++k) {
        const uint8_t* status = FSStatusArray(&block, k);
        for (int i = 0; i < kFSMaxFaces; ++i)
            if (i != face && status[i] != 0)
                return false;
    }
    return true;
}

// A record whose every number differs, each feature switched on or off.
PXFaceSalonParameters everyField()
{
    // Status 1 is on and 2 is off. The retouch features mix both, while every makeup kind is 2, so
    // a fill from this record must request no template. Differing levels make a value that lands
    // in the wrong field visible.
    PXFaceSalonParameters r;
    r.softenLevel = 61;
    r.softenStatus = 1;
    r.whitenLevel = 42;
    r.whitenStatus = 1;
    r.antishineLevel = 33;
    r.antishineArea = 71;
    r.antishineStatus = 2;
    r.foundationLevel = 12;
    // Three different channels show a swapped byte order: red goes in the low byte, so the word
    // must be 0x332211.
    r.foundationColor = QColor(0x11, 0x22, 0x33);
    r.foundationStatus = 1;
    r.mendLevel = 13;
    r.mendStatus = 2;
    r.bronzerLevel = 14;
    r.bronzerStatus = 1;
    r.eyeBrightenLevel = 15;
    r.eyeBrightenStatus = 1;
    r.teethLevel = 16;
    r.teethStatus = 2;
    r.reshape1Level = 21;
    r.reshape1Status = 1;
    r.reshape2Level = 22;
    r.reshape2Status = 2;
    r.reshape3Level = 23;
    r.reshape3Status = 1;
    r.reshape4Level = 24;
    r.reshape4Status = 2;
    r.reshape5Level = 25;
    r.reshape5Status = 1;
    r.depouchLevel = 88;
    r.depouchStatus = 1;
    r.blushIntensity = 31;
    r.blushColors = {QColor(255, 0, 0), QColor(0, 255, 0)};
    r.blushStatus = 2;
    r.lipstickIntensity = 41;
    r.glossIntensity = 9;
    r.lipstickColor = QColor(1, 2, 3);
    r.lipstickStatus = 2;
    r.lensIntensity = 51;
    r.lensStatus = 2;
    r.eyeColorIntensity = 52;
    r.eyeColor = QColor(4, 5, 6);
    r.eyeColorStatus = 2;
    r.lashIntensity = 53;
    r.lashColor = QColor(7, 8, 9);
    r.lashStatus = 2;
    r.eyelineIntensity = 54;
    r.eyelineColor = QColor(10, 11, 12);
    r.eyelineStatus = 2;
    r.eyeShadowIntensity = 55;
    r.glitterIntensity = 56;
    // One colour here against two for blush, so each count must come from its own list.
    r.eyeShadowColors = {QColor(0, 0, 255)};
    r.eyeShadowStatus = 2;
    return r;
}

} // namespace

TEST(FaceSalonBlock, EveryFieldAtTheFacesByte)
{
    const PXFaceSalonParameters r = everyField();
    for (int face : {0, 5, 31}) {
        SCOPED_TRACE(face);
        const Filled f(r, face);
        const FSFaceParam& b = f.block;
        EXPECT_TRUE(onlyByte(b, face));
        EXPECT_TRUE(f.read.isEmpty()) << "every makeup kind is off";

        // The value is 64 bits wide so that levels and colour words of whatever width fit one
        // column.
        struct Row
        {
            const char* what;
            uint8_t status;
            int64_t value;
            uint8_t wantStatus;
            int64_t wantValue;
        };
        // Levels and colours are expected even where the status is 2: switching a feature off does
        // not drop its numbers. The single lash status and the single eyeline status each set an
        // upper and a lower record. For the two lower rows only the status is checked; their value
        // is a constant 0 on both sides.
        const Row rows[] = {
            {"soften", b.soften.status[face], b.soften.level, 1, 61},
            {"whiten", b.whiten.status[face], b.whiten.whiteLevel, 1, 42},
            {"shine", b.shineRemoval.status[face], b.shineRemoval.level, 2, 33},
            {"shine area", b.shineRemoval.status[face], b.shineRemoval.area, 2, 71},
            {"foundation", b.foundation.status[face], b.foundation.level, 1, 12},
            {"foundation colour", b.foundation.status[face], b.foundation.colour, 1, 0x332211},
            {"mend", b.mend.status[face], b.mend.level, 2, 13},
            {"bronzer", b.bronzer.status[face], b.bronzer.level, 1, 14},
            {"eye brightening", b.eyeBrightening.status[face], b.eyeBrightening.level, 1, 15},
            {"teeth", b.teethWhitening.status[face], b.teethWhitening.level, 2, 16},
            {"reshape 1", b.reshape1.status[face], b.reshape1.level, 1, 21},
            {"reshape 2", b.reshape2.status[face], b.reshape2.level, 2, 22},
            {"reshape 3", b.reshape3.status[face], b.reshape3.level, 1, 23},
            {"reshape 4", b.reshape4.status[face], b.reshape4.level, 2, 24},
            {"reshape 5", b.reshape5.status[face], b.reshape5.level, 1, 25},
            {"eye bags", b.dePouch.status[face], b.dePouch.level, 1, 88},
            {"lipstick", b.lipstick.status[face], b.lipstick.intensity, 2, 41},
            {"gloss", b.lipstick.status[face], b.lipstick.glossIntensity, 2, 9},
            {"lipstick colour", b.lipstick.status[face], b.lipstick.colour, 2, 0x030201},
            {"lens", b.lens.status[face], b.lens.intensity, 2, 51},
            {"iris", b.iris.status[face], b.iris.intensity, 2, 52},
            {"iris colour", b.iris.status[face], b.iris.colour, 2, 0x060504},
            {"upper lash", b.upperEyeLash.status[face], b.upperEyeLash.intensity, 2, 53},
            {"lash colour", b.upperEyeLash.status[face], b.upperEyeLash.colour, 2, 0x090807},
            {"lower lash", b.lowerEyeLash.status[face], 0, 2, 0},
            {"upper line", b.upperEyeLine.status[face], b.upperEyeLine.intensity, 2, 54},
            {"line colour", b.upperEyeLine.status[face], b.upperEyeLine.colour, 2, 0x0C0B0A},
            {"lower line", b.lowerEyeLine.status[face], 0, 2, 0},
            {"glitter", b.eyeShadow.status[face], b.eyeShadow.glitterIntensity, 2, 56},
        };
        for (const Row& row : rows) {
            EXPECT_EQ(row.status, row.wantStatus) << row.what;
            EXPECT_EQ(row.value, row.wantValue) << row.what;
        }
        // Blush: two colours, each drawn at the blush intensity.
        EXPECT_EQ(b.blush.status[face], 2);
        EXPECT_EQ(b.blush.colourCount, 2);
        EXPECT_EQ(b.blush.intensityCount, 2);
        EXPECT_EQ(b.blush.colour[0], 0xFF);
        EXPECT_EQ(b.blush.colour[1], 0xFF00);
        EXPECT_EQ(b.blush.intensity[0], 31);
        EXPECT_EQ(b.blush.intensity[1], 31);
        EXPECT_EQ(b.eyeShadow.colourCount, 1);
        EXPECT_EQ(b.eyeShadow.intensityCount, 1);
        // Pure blue ends up in the third byte, 255 << 16.
        EXPECT_EQ(b.eyeShadow.colour[0], 0xFF0000);
        EXPECT_EQ(b.eyeShadow.intensity[0], 55);
        // Nothing is drawn from a model the record did not bring.
        EXPECT_EQ(b.blush.model, nullptr);
        EXPECT_EQ(b.eyeShadow.model, nullptr);
    }
}

TEST(FaceSalonBlock, SixColoursGiveFour)
{
    PXFaceSalonParameters r;
    // Only red is set, so each colour's word equals its red value. The first four must arrive in
    // order as 1, 2, 3, 4, and the colours 5 and 6 are dropped.
    r.blushColors = {QColor(1, 0, 0), QColor(2, 0, 0), QColor(3, 0, 0),
                     QColor(4, 0, 0), QColor(5, 0, 0), QColor(6, 0, 0)};
    r.blushIntensity = 70;
    r.eyeShadowColors = r.blushColors;
    r.eyeShadowIntensity = 20;
    const Filled f(r, 2);
    EXPECT_EQ(f.block.blush.colourCount, 4);
    EXPECT_EQ(f.block.blush.intensityCount, 4);
    EXPECT_EQ(f.block.eyeShadow.colourCount, 4);
    EXPECT_EQ(f.block.eyeShadow.intensityCount, 4);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(f.block.blush.colour[k], k + 1);
        EXPECT_EQ(f.block.blush.intensity[k], 70);
        EXPECT_EQ(f.block.eyeShadow.intensity[k], 20);
    }
}

TEST(FaceSalonBlock, BlemishRemovalIsOnOrOff)
{
    for (const bool on : {true, false}) {
        PXFaceSalonParameters r;
        r.deblemish = on;
        const Filled f(r, 3);
        // Off is written as 2 and not 0, which keeps it distinct from the untouched bytes of other
        // faces.
        EXPECT_EQ(f.block.deblemish.status[3], on ? 1 : 2);
    }
}

// The makeup kinds switched on read their templates, in the engine's order,
// and only they do.
TEST(FaceSalonBlock, TemplatesOfTheKindsSwitchedOn)
{
    PXFaceSalonParameters r;
    // All the paths are set while the statuses keep their defaults; the first case shows that a
    // path alone causes no read.
    r.blushTemplate = QStringLiteral(":/blush/a.tmt");
    r.lensTemplate = QStringLiteral(":/contactlen/b.tmt");
    r.eyeColorTemplate = QStringLiteral(":/eyeColor/c.tmt");
    r.upperLashTemplate = QStringLiteral(":/eyeLashUpper/d.tmt");
    r.lowerLashTemplate = QStringLiteral(":/eyeLashLower/e.tmt");
    r.upperEyelineTemplate = QStringLiteral(":/eyeLineUpper/f.tmt");
    r.lowerEyelineTemplate = QStringLiteral(":/eyeLineLower/g.tmt");
    r.eyeShadowTemplate = QStringLiteral(":/eyeShadow/h.tmt");
    struct Case
    {
        const char* what;
        std::function<void(PXFaceSalonParameters&)> on;
        QStringList read;
    };
    const Case cases[] = {
        {"all off", [](PXFaceSalonParameters&) {}, {}},
        {"blush", [](PXFaceSalonParameters& p) { p.blushStatus = 1; }, {":/blush/a.tmt"}},
        {"lashes", [](PXFaceSalonParameters& p) { p.lashStatus = 1; },
         {":/eyeLashUpper/d.tmt", ":/eyeLashLower/e.tmt"}},
        {"every kind",
         [](PXFaceSalonParameters& p) {
             // Lipstick is switched on too but adds no path to the expected list. The other six
             // statuses give eight files, because lashes and eyelines each read an upper and a
             // lower one.
             p.blushStatus = p.lensStatus = p.eyeColorStatus = p.lashStatus = p.eyelineStatus = p.eyeShadowStatus =
                 p.lipstickStatus = 1;
         },
         {":/blush/a.tmt", ":/contactlen/b.tmt", ":/eyeColor/c.tmt", ":/eyeLashUpper/d.tmt", ":/eyeLashLower/e.tmt",
          ":/eyeLineUpper/f.tmt", ":/eyeLineLower/g.tmt", ":/eyeShadow/h.tmt"}},
    };
    for (const Case& c : cases) {
        // Each case changes a fresh copy, so what one switches on does not carry over to the next.
        PXFaceSalonParameters p = r;
        c.on(p);
        const Filled f(p, 7);
        // List equality depends on order and length, so a template read twice or out of turn fails
        // as well.
        EXPECT_EQ(f.read, c.read) << c.what;
    }
    // Switched on, the kinds are on in the block whatever their files hold.
    PXFaceSalonParameters p = r;
    // The helper's loader returns an empty array for all four files, and the statuses must still
    // be 1.
    p.lashStatus = p.eyelineStatus = 1;
    const Filled f(p, 7);
    EXPECT_EQ(f.block.upperEyeLash.status[7], 1);
    EXPECT_EQ(f.block.lowerEyeLash.status[7], 1);
    EXPECT_EQ(f.block.upperEyeLine.status[7], 1);
    EXPECT_EQ(f.block.lowerEyeLine.status[7], 1);
}

// A damaged template file changes nothing of the block: the record's own
// values stand.
TEST(FaceSalonBlock, ADamagedTemplateChangesNothing)
{
    PXFaceSalonParameters r;
    r.blushStatus = 1;
    r.blushTemplate = QStringLiteral(":/blush/damaged.tmt");
    r.blushIntensity = 66;
    FSFaceParam block{};
    Handle handle;
    // The length is given because the data contains zero bytes; without it the array would end
    // after the first byte. Three bytes cannot even hold the four-byte tag a template begins with,
    // so parsing fails at once. The loader ignores the path.
    PXFaceSalonFillBlock(handle.h, r, 0, &block, [](const QString&) { return QByteArray("\x07\x00\x00", 3); });
    EXPECT_EQ(block.blush.status[0], 1);
    EXPECT_EQ(block.blush.intensity[0], 66);
    EXPECT_EQ(block.blush.model, nullptr);
    // The record leaves lipstick at its default, which must still reach the block as off despite
    // the failed blush template.
    EXPECT_EQ(block.lipstick.status[0], 2);
}
