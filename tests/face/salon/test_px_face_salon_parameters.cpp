// The face-retouch parameter record: its defaults against the table of
// values it is documented with, equality and the default test over every
// field, the colour conversions, the stream form with its limits, and the
// reading of template files.

#include "face/salon/PXFaceSalonParameters.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <vector>

namespace {

using P = PXFaceSalonParameters;

// One named edit of a single record field. The tests use the list of these in two ways: one at a
// time, to see that a single difference is noticed, and all together, to build a record that
// shares no field value with a new one.
struct Change
{
    // More than a label for failure messages: WhatCountsAsDefault sorts the changes by the ending
    // of this name, "Status" or "Level". A new entry must carry the field's exact name, or it
    // drops out of that check unnoticed.
    const char* field;
    std::function<void(P&)> apply;
};

// One change of every field to a value other than its default, in field
// order: operator== and the stream form must see each of them.
const std::vector<Change>& everyField()
{
    // Built once on first use, so the returned reference stays valid for the whole run. The
    // numeric levels and intensities all differ from one another (11, 12, 13 and so on), so a
    // stream that swapped two of them would not compare equal after a round trip. A field added to
    // the record needs an entry here, with a value that is not its default.
    static const std::vector<Change> changes = {
        {"deblemish", [](P& p) { p.deblemish = true; }},
        {"depouchLevel", [](P& p) { p.depouchLevel = 11; }},
        {"depouchStatus", [](P& p) { p.depouchStatus = 1; }},
        {"softenLevel", [](P& p) { p.softenLevel = 12; }},
        {"softenStatus", [](P& p) { p.softenStatus = 1; }},
        {"whitenLevel", [](P& p) { p.whitenLevel = 13; }},
        {"whitenStatus", [](P& p) { p.whitenStatus = 1; }},
        {"antishineLevel", [](P& p) { p.antishineLevel = 14; }},
        {"antishineArea", [](P& p) { p.antishineArea = 60; }},
        {"antishineStatus", [](P& p) { p.antishineStatus = 1; }},
        {"mendLevel", [](P& p) { p.mendLevel = 15; }},
        {"mendStatus", [](P& p) { p.mendStatus = 1; }},
        {"bronzerLevel", [](P& p) { p.bronzerLevel = 16; }},
        {"bronzerStatus", [](P& p) { p.bronzerStatus = 1; }},
        {"foundationLevel", [](P& p) { p.foundationLevel = 70; }},
        {"foundationColor", [](P& p) { p.foundationColor = QColor(200, 170, 150); }},
        {"foundationStatus", [](P& p) { p.foundationStatus = 1; }},
        {"teethLevel", [](P& p) { p.teethLevel = 17; }},
        {"teethStatus", [](P& p) { p.teethStatus = 1; }},
        {"eyeBrightenLevel", [](P& p) { p.eyeBrightenLevel = 18; }},
        {"eyeBrightenStatus", [](P& p) { p.eyeBrightenStatus = 1; }},
        {"reshape5Level", [](P& p) { p.reshape5Level = 19; }},
        {"reshape5Status", [](P& p) { p.reshape5Status = 1; }},
        {"reshape2Level", [](P& p) { p.reshape2Level = 20; }},
        {"reshape2Status", [](P& p) { p.reshape2Status = 1; }},
        {"reshape4Level", [](P& p) { p.reshape4Level = 21; }},
        {"reshape4Status", [](P& p) { p.reshape4Status = 1; }},
        {"reshape1Level", [](P& p) { p.reshape1Level = 22; }},
        {"reshape1Status", [](P& p) { p.reshape1Status = 1; }},
        {"reshape3Level", [](P& p) { p.reshape3Level = 23; }},
        {"reshape3Status", [](P& p) { p.reshape3Status = 1; }},
        {"blushIntensity", [](P& p) { p.blushIntensity = 77; }},
        {"blushColors", [](P& p) { p.blushColors = {QColor(1, 2, 3), QColor(4, 5, 6)}; }},
        {"blushTemplate", [](P& p) { p.blushTemplate = QStringLiteral(":/blush/dual_jiace.tmt"); }},
        {"blushStatus", [](P& p) { p.blushStatus = 1; }},
        {"lipstickIntensity", [](P& p) { p.lipstickIntensity = 41; }},
        {"glossIntensity", [](P& p) { p.glossIntensity = 42; }},
        {"lipstickColor", [](P& p) { p.lipstickColor = QColor(180, 20, 40); }},
        {"lipstickStatus", [](P& p) { p.lipstickStatus = 1; }},
        {"lensIntensity", [](P& p) { p.lensIntensity = 43; }},
        {"lensTemplate", [](P& p) { p.lensTemplate = QStringLiteral(":/contactlen/contactlen_actual_3.tmt"); }},
        {"lensStatus", [](P& p) { p.lensStatus = 1; }},
        {"eyeColorIntensity", [](P& p) { p.eyeColorIntensity = 44; }},
        {"eyeColor", [](P& p) { p.eyeColor = QColor(90, 60, 30); }},
        {"eyeColorTemplate", [](P& p) { p.eyeColorTemplate = QStringLiteral(":/eyeColor/iris_gray_4.tmt"); }},
        {"eyeColorStatus", [](P& p) { p.eyeColorStatus = 1; }},
        {"lashIntensity", [](P& p) { p.lashIntensity = 45; }},
        {"lashColor", [](P& p) { p.lashColor = QColor(10, 10, 10); }},
        {"lowerLashTemplate", [](P& p) { p.lowerLashTemplate = QStringLiteral(":/eyeLashLower/eyelash_lower2.tmt"); }},
        {"upperLashTemplate", [](P& p) { p.upperLashTemplate = QStringLiteral(":/eyeLashUpper/eyelash_upper2.tmt"); }},
        {"lashStatus", [](P& p) { p.lashStatus = 1; }},
        {"eyelineIntensity", [](P& p) { p.eyelineIntensity = 46; }},
        {"eyelineColor", [](P& p) { p.eyelineColor = QColor(20, 20, 20); }},
        {"lowerEyelineTemplate",
         [](P& p) { p.lowerEyelineTemplate = QStringLiteral(":/eyeLineLower/eyeline_lower_2.tmt"); }},
        {"upperEyelineTemplate",
         [](P& p) { p.upperEyelineTemplate = QStringLiteral(":/eyeLineUpper/eyeline_upper_2.tmt"); }},
        {"eyelineStatus", [](P& p) { p.eyelineStatus = 1; }},
        {"eyeShadowIntensity", [](P& p) { p.eyeShadowIntensity = 47; }},
        {"glitterIntensity", [](P& p) { p.glitterIntensity = 48; }},
        {"eyeShadowColors", [](P& p) { p.eyeShadowColors = {QColor(7, 8, 9)}; }},
        {"eyeShadowTemplate", [](P& p) { p.eyeShadowTemplate = QStringLiteral(":/eyeShadow/zilv.tmt"); }},
        {"eyeShadowStatus", [](P& p) { p.eyeShadowStatus = 1; }},
    };
    return changes;
}

// Applies the whole list to one record; each entry touches a different field, so their order does
// not matter. The refusal tests use the result as the target of a read: it differs from P() in
// each listed field, so one value that leaks in from a refused stream of defaults shows up as an
// inequality.
P everyFieldChanged()
{
    P p;
    for (const Change& c : everyField())
        c.apply(p);
    return p;
}

// Serialises with QDataStream's own defaults (big-endian). The stream adds no header, so byte 0 is
// the record's first field and the tests can count offsets from there.
QByteArray bytesOf(const P& p)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << p;
    return bytes;
}

// Reads a record from `bytes` into a target that starts as `start`.
struct ReadResult
{
    // Copied out after the read, because the stream itself ends with readFrom.
    QDataStream::Status status;
    P record;
};
ReadResult readFrom(const QByteArray& bytes, const P& start)
{
    QDataStream in(bytes);
    // The target begins as the caller's record, not as a new one, so a caller can tell "left
    // unchanged" from "reset to defaults" when a read fails.
    ReadResult r{QDataStream::Ok, start};
    in >> r.record;
    r.status = in.status();
    return r;
}

// Qt's own form of a string: a four-byte length in bytes, then the UTF-16 units. The path tests
// use it to find a path inside a serialised record and to overwrite its length.
QByteArray qtString(const QString& s)
{
    QByteArray b;
    QDataStream out(&b, QIODevice::WriteOnly);
    out << s;
    return b;
}

} // namespace

TEST(FaceSalonParameters, DefaultsAreTheDocumentedValuesWithTheCataloguesFirstTemplates)
{
    const P p;
    // The levels that start at 0, together with the two intensities that do so as well, eye colour
    // and glitter. The foundation level is left out because it starts at 25, and is checked on its
    // own below.
    const int levels[] = {p.depouchLevel,  p.softenLevel,   p.whitenLevel,   p.antishineLevel,   p.mendLevel,
                          p.bronzerLevel,  p.teethLevel,    p.eyeBrightenLevel, p.reshape5Level, p.reshape2Level,
                          p.reshape4Level, p.reshape1Level, p.reshape3Level, p.eyeColorIntensity, p.glitterIntensity};
    for (int l : levels)
        EXPECT_EQ(l, 0);
    // A new record has each feature switched off, which is 2 and not 0. 1 means on and 0 means
    // leave, so a zero-filled record is not a default one.
    const uint8_t statuses[] = {p.depouchStatus,  p.softenStatus,  p.whitenStatus,  p.antishineStatus,
                                p.mendStatus,     p.bronzerStatus, p.foundationStatus, p.teethStatus,
                                p.eyeBrightenStatus, p.reshape5Status, p.reshape2Status, p.reshape4Status,
                                p.reshape1Status, p.reshape3Status, p.blushStatus,   p.lipstickStatus,
                                p.lensStatus,     p.eyeColorStatus, p.lashStatus,    p.eyelineStatus,
                                p.eyeShadowStatus};
    for (uint8_t s : statuses)
        EXPECT_EQ(s, 2);
    EXPECT_FALSE(p.deblemish);
    EXPECT_EQ(p.antishineArea, 45);
    EXPECT_EQ(p.foundationLevel, 25);
    EXPECT_EQ(p.blushIntensity, 30);
    EXPECT_EQ(p.lipstickIntensity, 40);
    EXPECT_EQ(p.glossIntensity, 10);
    EXPECT_EQ(p.lensIntensity, 50);
    EXPECT_EQ(p.lashIntensity, 50);
    EXPECT_EQ(p.eyelineIntensity, 50);
    EXPECT_EQ(p.eyeShadowIntensity, 50);

    EXPECT_EQ(p.foundationColor, QColor(255, 255, 255, 255));
    EXPECT_EQ(p.lipstickColor, QColor(223, 120, 98, 255));
    EXPECT_EQ(p.eyeColor, QColor(29, 119, 149, 255));
    EXPECT_EQ(p.lashColor, QColor(74, 57, 48, 255));
    EXPECT_EQ(p.eyelineColor, QColor(41, 34, 30, 255));
    EXPECT_EQ(p.blushColors, QList<QColor>{QColor(254, 61, 91)});
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // commas between the colours would otherwise split the list into several macro arguments.
    EXPECT_EQ(p.eyeShadowColors, (QList<QColor>{QColor(63, 128, 171), QColor(193, 155, 129), QColor(63, 128, 171)}));

    EXPECT_EQ(p.blushTemplate, QStringLiteral(":/blush/blush_default.tmt"));
    EXPECT_EQ(p.lensTemplate, QStringLiteral(":/contactlen/contactlen_1.tmt"));
    EXPECT_EQ(p.eyeColorTemplate, QStringLiteral(":/eyeColor/iris_gray_1.tmt"));
    EXPECT_EQ(p.lowerLashTemplate, QStringLiteral(":/eyeLashLower/eyelash_lower1.tmt"));
    EXPECT_EQ(p.upperLashTemplate, QStringLiteral(":/eyeLashUpper/eyelash_upper1.tmt"));
    EXPECT_EQ(p.lowerEyelineTemplate, QStringLiteral(":/eyeLineLower/eyeline_lower_1.tmt"));
    EXPECT_EQ(p.upperEyelineTemplate, QStringLiteral(":/eyeLineUpper/eyeline_upper_1.tmt"));
    EXPECT_EQ(p.eyeShadowTemplate, QStringLiteral(":/eyeShadow/banyanyingzu.tmt"));
    EXPECT_TRUE(P::isDefaultParameters(p));
}

TEST(FaceSalonParameters, EqualityCopyAndSetParametersSeeEveryField)
{
    const P base;
    const P all = everyFieldChanged();
    // Each pass changes one field of a new record, so a field that operator== forgets fails here
    // under its own name. Both operators are asked, since != could be written apart from ==.
    for (const Change& c : everyField()) {
        P changed;
        c.apply(changed);
        EXPECT_FALSE(changed == base) << c.field;
        EXPECT_TRUE(changed != base) << c.field;
        P copy;
        copy.setParameters(all);
        EXPECT_TRUE(copy == all) << c.field;
    }
    P assigned;
    assigned = all;
    EXPECT_TRUE(assigned == all);
    P moved(std::move(assigned));
    EXPECT_TRUE(moved == all);

    // Paths compare case-sensitively; colours by value, whatever their form.
    P upper;
    // The path differs from the default in letter case alone, so a comparison that ignored case
    // would call the two records equal.
    upper.blushTemplate = upper.blushTemplate.toUpper();
    EXPECT_FALSE(upper == base);
    P sameColour;
    // 0x1d, 0x77, 0x95 are 29, 119, 149, the default eye colour, and a colour parsed from six hex
    // digits is opaque. The two therefore match with alpha 255 on both sides.
    sameColour.eyeColor = QColor(QStringLiteral("#1d7795"));
    EXPECT_TRUE(sameColour == base);
}

// Pins down which fields decide whether a record does anything. Statuses, levels, blemish removal
// and the shine area count; colours, template paths and makeup intensities do not, since they have
// no effect while their feature is off. Status 0 is judged differently by group: it still counts
// as default for a skin feature such as whitening, but not for a makeup feature such as the lens.
TEST(FaceSalonParameters, WhatCountsAsDefault)
{
    struct Case
    {
        const char* what;
        std::function<void(P&)> change;
        bool isDefault;
    };
    // Level 0 for the foundation is a change because its default is 25, just as area 44 is one
    // against 45. Switching the foundation on is a change even though its level stays at 25, so
    // the status has to be looked at apart from the level.
    const Case cases[] = {
        {"a new record", [](P&) {}, true},
        {"the foundation switched on at its default level", [](P& p) { p.foundationStatus = 1; }, false},
        {"only the foundation colour", [](P& p) { p.foundationColor = QColor(10, 20, 30); }, true},
        {"other template paths and colours",
         [](P& p) {
             p.blushTemplate = QStringLiteral(":/blush/gaowei.tmt");
             p.eyeShadowColors.clear();
             p.lipstickColor = Qt::black;
         },
         true},
        {"a skin feature switched off once more", [](P& p) { p.softenStatus = 2; }, true},
        {"a skin status 0 (leave)", [](P& p) { p.whitenStatus = 0; }, true},
        {"blemish removal", [](P& p) { p.deblemish = true; }, false},
        {"another shine area", [](P& p) { p.antishineArea = 44; }, false},
        {"foundation level 0", [](P& p) { p.foundationLevel = 0; }, false},
        {"a makeup status 0", [](P& p) { p.lensStatus = 0; }, false},
        {"makeup intensities alone", [](P& p) { p.blushIntensity = p.eyeShadowIntensity = 90; }, true},
    };
    for (const Case& c : cases) {
        P p;
        c.change(p);
        EXPECT_EQ(P::isDefaultParameters(p), c.isDefault) << c.what;
    }
    // Every skin, reshape and makeup status switched on, and every skin and
    // reshape level moved, on its own.
    for (const Change& c : everyField()) {
        const std::string f = c.field;
        // The size test comes first because f.size() - 6 is unsigned: for a shorter name it would
        // wrap round, and compare would throw for a start past the end. For "softenStatus", 12
        // characters, the comparison starts at 6 and sees "Status".
        const bool status = f.size() > 6 && f.compare(f.size() - 6, 6, "Status") == 0;
        const bool level = f.size() > 5 && f.compare(f.size() - 5, 5, "Level") == 0;
        // Names ending in "Intensity", "Color", "Colors" or "Template" fall through on purpose, as
        // the cases above show that such changes leave a record default.
        if (status || level || f == "deblemish" || f == "antishineArea") {
            P p;
            c.apply(p);
            EXPECT_FALSE(P::isDefaultParameters(p)) << c.field;
        }
    }
}

// A colour word holds red in the lowest byte, then green, then blue, with the top byte 0:
// QColor(1, 2, 3, 4) gives 0x030201 and its alpha of 4 is lost. At most four colours are taken,
// and the count says how many words are in use.
TEST(FaceSalonParameters, ColourListsToColourWords)
{
    struct Case
    {
        const char* what;
        QList<QColor> colors;
        std::vector<int32_t> words;
        int64_t count;
    };
    const Case cases[] = {
        {"none", {}, {0, 0, 0, 0}, 0},
        {"opaque red", {QColor(255, 0, 0)}, {0xFF, 0, 0, 0}, 1},
        {"green and blue", {QColor(0, 255, 0), QColor(0, 0, 255)}, {0xFF00, 0xFF0000, 0, 0}, 2},
        {"alpha is dropped", {QColor(1, 2, 3, 4)}, {0x030201, 0, 0, 0}, 1},
        {"an HSV colour", {QColor::fromHsv(0, 255, 255)}, {0xFF, 0, 0, 0}, 1},
        {"five colours give the first four",
         {QColor(1, 0, 0), QColor(2, 0, 0), QColor(3, 0, 0), QColor(4, 0, 0), QColor(5, 0, 0)},
         {1, 2, 3, 4},
         4},
        {"white", {QColor(255, 255, 255)}, {0xFFFFFF, 0, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        const PXColorArray a = colorList2ColorArray(c.colors);
        EXPECT_EQ(a.count, c.count) << c.what;
        // All four words are compared, not just the first count of them, so the unused ones must
        // be 0 and not leftover memory.
        EXPECT_EQ(std::vector<int32_t>(a.colors, a.colors + 4), c.words) << c.what;
    }
}

// Lists are equal when they have the same length and the same colours in the same order. Each pair
// is tried both ways round, so a comparison that walked only the left list would be caught: {}
// against {red} would pass in one direction and {red} against {} would not.
TEST(FaceSalonParameters, ColourListEquality)
{
    struct Case
    {
        QList<QColor> a, b;
        bool equal;
    };
    const QColor red(255, 0, 0), blue(0, 0, 255);
    const Case cases[] = {
        {{}, {}, true},
        {{red}, {red}, true},
        {{red, blue}, {red, blue}, true},
        {{red, blue}, {blue, red}, false},
        {{red}, {red, red}, false},
        {{}, {red}, false},
    };
    for (const Case& c : cases) {
        QList<QColor> a = c.a, b = c.b;
        EXPECT_EQ(a == b, c.equal);
        EXPECT_EQ(b == a, c.equal);
    }
}

TEST(FaceSalonParameters, StreamRoundTrip)
{
    for (const P& p : {P(), everyFieldChanged()}) {
        const QByteArray bytes = bytesOf(p);
        const ReadResult r = readFrom(bytes, P());
        EXPECT_EQ(r.status, QDataStream::Ok);
        EXPECT_TRUE(r.record == p);
        // Every field was read: nothing is left.
        QDataStream in(bytes);
        // readFrom has already dropped its stream, so the bytes are read a second time to ask
        // where the reading stopped. A field that is written but not read would leave bytes behind
        // and shift whatever follows the record in a larger stream.
        P back;
        in >> back;
        EXPECT_TRUE(in.atEnd());
    }
    // Into a record that is not default: the stream's values win.
    const ReadResult r = readFrom(bytesOf(P()), everyFieldChanged());
    // The loop reads into a new record, where defaults that were never read would look the same as
    // defaults that were. Starting from a record changed in each listed field removes that doubt.
    EXPECT_TRUE(r.record == P());
}

TEST(FaceSalonParameters, StreamLayoutStartsAsDocumented)
{
    P p;
    p.deblemish = true;
    p.depouchLevel = 0x01020304;
    p.depouchStatus = 1;
    const QByteArray bytes = bytesOf(p);
    // bool, qint32 big-endian (Qt's default), qint8.
    EXPECT_EQ(bytes.left(6), QByteArray::fromHex("010102030401"));
    // The blush list: a qint32 count of 1 then one colour, after the
    // skin and reshape block.
    P two;
    two.blushColors = {QColor(1, 2, 3), QColor(4, 5, 6)};
    // The default blush list already holds one colour and the count takes four bytes whatever its
    // value, so a second colour adds just its own size: one byte for the colour's kind and five
    // 16-bit values.
    EXPECT_EQ(bytesOf(two).size(), bytesOf(P()).size() + 11) << "one more QColor (11 bytes)";
}

TEST(FaceSalonParameters, StreamRefusesLongListsBeforeAllocating)
{
    const P start = everyFieldChanged();
    const QByteArray good = bytesOf(P());
    // The blush list's count follows the skin and reshape block and the
    // blush intensity.
    // bool; three level + status pairs; the shine's two levels and status;
    // the foundation's level, colour (11 bytes) and status; four more
    // pairs; five reshape pairs; the intensity.
    const int countAt = 1 + 3 * 5 + 9 + 16 + 4 * 5 + 5 * 5 + 4;
    // Confirms the offset before anything is overwritten: the default list has one colour, so a 1
    // must be found here. If the layout has moved, the test stops instead of damaging some other
    // field and passing for the wrong reason.
    ASSERT_EQ(good.mid(countAt, 4), QByteArray::fromHex("00000001"));

    // As signed 32-bit numbers these are 2147483647, 5, -1 and -2147483648: far too many, one over
    // the limit of four, and two negatives that a test for "greater than 4" alone would let
    // through.
    for (const char* count : {"7fffffff", "00000005", "ffffffff", "80000000"}) {
        QByteArray bad = good.left(countAt) + QByteArray::fromHex(count);
        bad += good.mid(countAt + 4);
        // A buffer of the test's own, and not the byte array given straight to the stream, so that
        // its position can be read afterwards.
        QBuffer buffer(&bad);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        QDataStream in(&buffer);
        P target = start;
        in >> target;
        EXPECT_EQ(in.status(), QDataStream::ReadCorruptData) << count;
        EXPECT_TRUE(target == start) << count;
        // Nothing was read after the count.
        EXPECT_EQ(buffer.pos(), countAt + 4) << count;
    }
    // Four colours are fine.
    P four;
    four.eyeShadowColors = {QColor(1, 1, 1), QColor(2, 2, 2), QColor(3, 3, 3), QColor(4, 4, 4)};
    EXPECT_EQ(readFrom(bytesOf(four), P()).status, QDataStream::Ok);
    EXPECT_TRUE(readFrom(bytesOf(four), P()).record == four);
    // Five, as a writer would put them, are refused.
    P five = four;
    // The writer puts out all five colours without complaint, so the limit is enforced on reading.
    // This list comes late in the record: by then the earlier fields have been read correctly, and
    // the target still has to equal start. The reader must therefore gather the values aside and
    // hand them over only once the whole record is good.
    five.eyeShadowColors.append(QColor(5, 5, 5));
    const ReadResult r = readFrom(bytesOf(five), start);
    EXPECT_EQ(r.status, QDataStream::ReadCorruptData);
    EXPECT_TRUE(r.record == start);
}

TEST(FaceSalonParameters, ShortStreamsLeaveTheRecordUnchanged)
{
    const P start = everyFieldChanged();
    const QByteArray good = bytesOf(P());
    // Cuts the stream after each possible byte, from nothing at all up to one byte short, so the
    // end falls inside and between all the fields. Only "not Ok" is asked for, because the kind of
    // error may depend on where the cut falls.
    for (int n = 0; n < good.size(); ++n) {
        const ReadResult r = readFrom(good.left(n), start);
        EXPECT_NE(r.status, QDataStream::Ok) << n;
        EXPECT_TRUE(r.record == start) << n;
    }
    // A stream already in error reads nothing.
    QByteArray bytes = good;
    QDataStream in(bytes);
    // The bytes are complete and would parse, so it is only the status set beforehand that can
    // keep the target as it was.
    in.setStatus(QDataStream::ReadPastEnd);
    P target = start;
    in >> target;
    EXPECT_TRUE(target == start);
}

// Gives each test a template folder of its own inside a temporary directory, and a second
// directory outside it for files that must be refused. The environment variable is process-wide,
// so TearDown puts back what SetUp found.
class TemplateFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_data.isValid());
        m_savedData = qgetenv("XDG_DATA_HOME");
        // The variable and the application's names must be set before the folder is asked for, as
        // its place depends on them. The assertion on the folder's start then proves that the
        // redirection worked; without it the tests could write into the user's real data
        // directory.
        qputenv("XDG_DATA_HOME", m_data.path().toLocal8Bit());
        QCoreApplication::setOrganizationName(QString());
        QCoreApplication::setApplicationName(QStringLiteral("pictavo-records-test"));
        m_folder = makeupTemplateFolder();
        ASSERT_TRUE(m_folder.startsWith(m_data.path())) << m_folder.toStdString();
        ASSERT_TRUE(QDir().mkpath(m_folder));
    }
    void TearDown() override
    {
        // A null value means that the variable was not set at all, so it is removed again and not
        // left behind as an empty one.
        if (m_savedData.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", m_savedData);
    }
    // Creates a file of the given size and returns its path, or a null string if it cannot be
    // opened. The data goes out in 64 KiB pieces, the last one cut to what is left: for 8 MiB plus
    // one byte, 128 full pieces and then a single byte. The file is closed when f goes out of
    // scope, so its full size is on disk before a caller loads it.
    QString write(const QString& path, qint64 size)
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        QByteArray chunk(1 << 16, 'T');
        for (qint64 left = size; left > 0; left -= chunk.size())
            f.write(chunk.constData(), std::min<qint64>(left, chunk.size()));
        return path;
    }

    QTemporaryDir m_data;
    QTemporaryDir m_outside;
    QByteArray m_savedData;
    QString m_folder;
};

TEST_F(TemplateFolder, LoadReadsOnlyAllowedPathsAndFilesUpToEightMiB)
{
    ASSERT_TRUE(m_outside.isValid());
    const QString small = write(m_folder + QStringLiteral("/small.tmt"), 100);
    const QString atLimit = write(m_folder + QStringLiteral("/limit.tmt"), kMakeupTemplateMaxBytes);
    // One byte more than the file before it; the pair fixes the limit as inclusive.
    const QString over = write(m_folder + QStringLiteral("/over.tmt"), kMakeupTemplateMaxBytes + 1);
    const QString outside = write(m_outside.path() + QStringLiteral("/outside.tmt"), 100);
    ASSERT_TRUE(QDir().mkpath(m_folder + QStringLiteral("/sub")));
    const QString nested = write(m_folder + QStringLiteral("/sub/nested.tmt"), 7);
    const QString link = m_folder + QStringLiteral("/link.tmt");
    // The link's own path lies inside the folder and its target does not, so a check on the path's
    // text alone would accept it. The file it leads to exists and is small, which leaves its place
    // as the only ground for refusal.
    ASSERT_TRUE(QFile::link(outside, link));
    // With a folder A/B/F this is A/B/F/../F-x/../../outside.tmt, which cleans up to
    // A/outside.tmt. The text starts with the folder's path all the same, so the dots have to be
    // resolved before the comparison.
    const QString escape = m_folder + QStringLiteral("/../") + QFileInfo(m_folder).fileName() +
                           QStringLiteral("-x/../../outside.tmt");

    struct Case
    {
        const char* what;
        QString path;
        qint64 size; // -1: refused, empty bytes
    };
    // The relative case uses the name of a file that does exist in the folder: relative paths are
    // refused, not looked up there. A refusal shows itself only as empty bytes, the same answer as
    // for a missing file.
    const Case cases[] = {
        {"a small file in the folder", small, 100},
        {"a file in a sub-folder", nested, 7},
        {"exactly 8 MiB", atLimit, kMakeupTemplateMaxBytes},
        {"one byte over", over, -1},
        {"outside the folder", outside, -1},
        {"a link out of the folder", link, -1},
        {"climbing out with ..", escape, -1},
        {"the folder itself", m_folder, -1},
        {"missing", m_folder + QStringLiteral("/missing.tmt"), -1},
        {"relative", QStringLiteral("small.tmt"), -1},
        {"a device", QStringLiteral("/dev/zero"), -1},
        {"empty", QString(), -1},
        {"a missing resource", QStringLiteral(":/blush/blush_default_missing.tmt"), -1},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = loadMakeupTemplate(c.path);
        if (c.size < 0)
            EXPECT_TRUE(bytes.isEmpty()) << c.what;
        else
            EXPECT_EQ(bytes.size(), c.size) << c.what;
    }
}

TEST_F(TemplateFolder, ResourcePathsLoad)
{
    const QByteArray bytes = loadMakeupTemplate(QStringLiteral(":/records-test/tiny.tmt"));
    // Compares the content itself, where the folder test looks only at sizes. The resource has to
    // be built into the test program under this path.
    EXPECT_EQ(bytes, QByteArray("tiny template\n"));
}

// Judges the path alone: mine.tmt is never created, and an unknown resource name is accepted too.
// An empty path is allowed because it stands for no template, although loading it gives no bytes.
TEST_F(TemplateFolder, WhichPathsARecordMayName)
{
    struct Case
    {
        QString path;
        bool allowed;
    };
    // The "-other" case shares the folder's text as a prefix but is a sibling directory, so the
    // match must end at a separator. A path that starts with ":/" is still refused if it climbs
    // with "..", and the "qrc:" URL form is not taken for a resource path.
    const Case cases[] = {
        {QStringLiteral(":/blush/blush_default.tmt"), true},
        {QStringLiteral(":/anything/else.tmt"), true},
        {QString(), true},
        {m_folder + QStringLiteral("/mine.tmt"), true},
        {m_folder + QStringLiteral("/../mine.tmt"), false},
        {m_folder + QStringLiteral("-other/mine.tmt"), false},
        {QStringLiteral("/etc/passwd"), false},
        {QStringLiteral("mine.tmt"), false},
        {QStringLiteral("qrc:/blush/blush_default.tmt"), false},
        {QStringLiteral(":/../etc/passwd"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isMakeupTemplatePath(c.path), c.allowed) << c.path.toStdString();
}

TEST_F(TemplateFolder, StreamRefusesPathsOutsideResourcesAndTheFolder)
{
    const P start = everyFieldChanged();
    struct Case
    {
        QString path;
        bool ok;
    };
    const Case cases[] = {
        {QStringLiteral("/etc/passwd"), false},
        {QStringLiteral("../../secret.tmt"), false},
        {m_folder + QStringLiteral("/../escape.tmt"), false},
        {m_folder + QStringLiteral("/mine.tmt"), true},
        {QStringLiteral(":/eyeShadow/zilv.tmt"), true},
    };
    // Each of the eight template paths is checked.
    using Field = QString P::*;
    // Pointers to members let one loop put the same paths through each field in turn. A template
    // path added to the record belongs in this list as well, or its check on reading goes
    // untested.
    const Field fields[] = {&P::blushTemplate,       &P::lensTemplate,         &P::eyeColorTemplate,
                            &P::lowerLashTemplate,   &P::upperLashTemplate,    &P::lowerEyelineTemplate,
                            &P::upperEyelineTemplate, &P::eyeShadowTemplate};
    for (Field f : fields) {
        for (const Case& c : cases) {
            P p;
            p.*f = c.path;
            const ReadResult r = readFrom(bytesOf(p), start);
            EXPECT_EQ(r.status == QDataStream::Ok, c.ok) << c.path.toStdString();
            // One bad path refuses the whole record, not just its own field: the target stays at
            // start even when the other seven paths are fine.
            EXPECT_TRUE(r.record == (c.ok ? p : start)) << c.path.toStdString();
        }
    }
    // A declared path length over 4096 units is refused before reading it;
    // one at the limit is read (and then judged as a path).
    const QByteArray good = bytesOf(P());
    const QByteArray blushPath = qtString(P().blushTemplate);
    // Finds the path by its serialised form, whose first four bytes are the length that is
    // replaced below. indexOf gives -1 when there is no match, which the assertion catches.
    const qsizetype at = good.indexOf(blushPath);
    ASSERT_GT(at, 0);
    // Lengths are in bytes, two to a unit. 0x2002 is 8194 bytes or 4097 units, one over the limit;
    // 0xffffff00 is close to 4 GiB; and 3 is odd, so it cannot be a whole number of UTF-16 units.
    for (const char* length : {"ffffff00", "00002002", "00000003"}) {
        QByteArray bad = good.left(at) + QByteArray::fromHex(length) + good.mid(at + 4);
        const ReadResult r = readFrom(bad, start);
        EXPECT_EQ(r.status, QDataStream::ReadCorruptData) << length;
        EXPECT_TRUE(r.record == start) << length;
    }
    P longest;
    // Two characters and 4094 more make exactly 4096 units, and the ":/" keeps the path
    // acceptable, so length is the only thing on trial. The one character appended below takes it
    // to 4097.
    longest.blushTemplate = QStringLiteral(":/") + QString(4094, QLatin1Char('a'));
    EXPECT_EQ(readFrom(bytesOf(longest), P()).status, QDataStream::Ok);
    EXPECT_TRUE(readFrom(bytesOf(longest), P()).record == longest);
    longest.blushTemplate += QLatin1Char('b');
    EXPECT_EQ(readFrom(bytesOf(longest), P()).status, QDataStream::ReadCorruptData);
    // Either byte order, and a null path (no template).
    for (QDataStream::ByteOrder order : {QDataStream::BigEndian, QDataStream::LittleEndian}) {
        P q = everyFieldChanged();
        q.lensTemplate = QString();
        // Characters outside ASCII, so that the units are seen to be read in the stream's byte
        // order and as full 16-bit values.
        q.eyeColorTemplate = QStringLiteral(":/eyeColor/\u00e9t\u00e9.tmt");
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setByteOrder(order);
        out << q;
        QDataStream in(bytes);
        // The order is not recorded in the bytes, so the reader has to be told the same one as the
        // writer.
        in.setByteOrder(order);
        P back;
        in >> back;
        EXPECT_EQ(in.status(), QDataStream::Ok);
        EXPECT_TRUE(back == q);
        // Asked separately because QString compares a null string equal to an empty one, so the
        // equality above would not notice a null path coming back as an empty one.
        EXPECT_TRUE(back.lensTemplate.isNull());
    }

    // The written bytes carry the path as Qt writes it.
    P p;
    p.blushTemplate = QStringLiteral("/etc/passwd");
    // Writing does not check paths; they are judged on reading. This also shows that the refusals
    // above met the real path in the bytes and not one already emptied by the writer.
    EXPECT_TRUE(bytesOf(p).contains(qtString(QStringLiteral("/etc/passwd"))));
}
