// The makeup template catalogue: every entry of the eight default lists
// against a table written out from the catalogue's listing (names, colours,
// the paths each kind builds), the path rule on templates made by hand, and
// racing first callers of every accessor.

#include "face/salon/PXMakeupTemplate.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// Plain ints in 0..255, the type and range that QColor's red(), green() and blue() return, so the
// two sides compare without a conversion.
struct Rgb
{
    int r, g, b;
};

// One expected entry of a kind that carries colours. The position of a colour counts: the one at
// index c belongs to the image whose path ends in c + 1.
struct ColoredEntry
{
    // Serves twice: as the expected name and as the stem of every path expected for the entry.
    const char* name;
    std::vector<Rgb> colors;
};

// The order is part of what is checked, because expectColoredEntries compares index by index. An
// entry added in the middle of the catalogue has to be added at the same place here. dual_jiace
// and dual_shanxing hold the same two colours and differ only in their order.
const std::vector<ColoredEntry> kBlushes = {
    {"blush_default", {{254, 61, 91}}},
    {"dual_gaowei", {{255, 155, 155}, {255, 191, 139}}},
    {"dual_jiace", {{248, 173, 196}, {247, 132, 105}}},
    {"dual_shanxing", {{247, 132, 105}, {248, 173, 196}}},
    {"gaowei", {{248, 173, 196}}},
    {"jiace", {{248, 173, 196}}},
    {"shanxing", {{248, 173, 196}}},
};

// One to three colours per entry. Repeats stay in the list, as in meizhuang8 with two equal
// colours, because each position has an image path of its own. The rows are not in alphabetical
// order (rimu stands before lvse), so sorting them would break the comparison by index.
const std::vector<ColoredEntry> kEyeShadows = {
    {"banyanyingzu", {{63, 128, 171}, {193, 155, 129}, {63, 128, 171}}},
    {"bingyanglanlv", {{221, 123, 2}, {8, 122, 75}}},
    {"eyeshadow12", {{69, 39, 22}, {253, 182, 159}}},
    {"rimu", {{254, 247, 231}, {203, 139, 72}, {54, 23, 8}}},
    {"lvse", {{153, 81, 41}, {150, 224, 237}, {254, 247, 231}}},
    {"meizhuang8", {{140, 192, 206}, {140, 192, 206}}},
    {"qingxinhaiyangzhuang", {{11, 105, 203}, {0, 0, 0}}},
    {"shangxiashuangse", {{233, 218, 103}, {82, 32, 177}}},
    {"sxyanxian", {{12, 237, 44}, {205, 0, 0}}},
    {"taohuayanzhuang", {{218, 198, 185}, {227, 89, 98}, {54, 23, 8}}},
    {"yanxunzuhe", {{173, 200, 79}, {173, 200, 79}, {205, 123, 20}}},
    {"yaogunnvwang", {{221, 123, 2}, {8, 122, 75}, {205, 0, 0}}},
    {"yuanjianbian", {{205, 122, 112}}},
    {"zilv", {{142, 57, 239}, {54, 119, 2}}},
};

// The number is written without leading zeros: "eyelash_upper" and 11 give "eyelash_upper11". A
// result longer than 63 characters would be cut off by snprintf.
std::string numbered(const char* prefix, int n)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%d", prefix, n);
    return buf;
}

// The names of a numbered kind: each prefix followed by 1 .. count.
std::vector<std::string> numberedNames(std::initializer_list<const char*> prefixes, int count)
{
    std::vector<std::string> names;
    // The prefix loop is the outer one, so a prefix runs through all its numbers before the next
    // begins. With the two contact prefixes and a count of 7, index 6 is contactlen_7 and index 7
    // is contactlen_actual_1.
    for (const char* p : prefixes)
        for (int n = 1; n <= count; ++n)
            names.push_back(numbered(p, n));
    return names;
}

// Works for any kind with name, templatePath and previewPath; the kinds are matched by member
// name, not through a common base. The folder is passed in because it cannot be derived from the
// entry names: iris_gray_1 lies in eyeColor.
template <class T>
void expectPlainEntries(const QList<T>& list, const char* folder, const std::vector<std::string>& names,
                        const char* kind)
{
    // A wrong size ends this helper before the loop could index past the end of the list.
    // ASSERT_EQ returns from the helper only, so the calling test goes on to its remaining lists.
    ASSERT_EQ(list.size(), qsizetype(names.size())) << kind;
    for (size_t i = 0; i < names.size(); ++i) {
        const T& t = list[qsizetype(i)];
        const std::string stem = std::string(":/") + folder + "/" + names[i];
        EXPECT_EQ(t.name.toStdString(), names[i]) << kind << " #" << i;
        EXPECT_EQ(t.templatePath.toStdString(), stem + ".tmt") << kind << " #" << i;
        EXPECT_EQ(t.previewPath.toStdString(), stem + ".jpg") << kind << " #" << i;
    }
}

// The same name and path checks as for the plain kinds, with the colours and their numbered images
// on top.
template <class T>
void expectColoredEntries(const QList<T>& list, const char* folder, const std::vector<ColoredEntry>& entries,
                          const char* kind)
{
    ASSERT_EQ(list.size(), qsizetype(entries.size())) << kind;
    for (size_t i = 0; i < entries.size(); ++i) {
        const T& t = list[qsizetype(i)];
        const ColoredEntry& e = entries[i];
        const std::string stem = std::string(":/") + folder + "/" + e.name;
        EXPECT_EQ(t.name.toStdString(), e.name) << kind;
        EXPECT_EQ(t.templatePath.toStdString(), stem + ".tmt") << e.name;
        EXPECT_EQ(t.previewPath.toStdString(), stem + ".jpg") << e.name;
        // Both lists must have the expected length before the inner loop indexes them. A mismatch
        // in one entry ends the check of the whole list, so later entries go unreported until it
        // is resolved.
        ASSERT_EQ(t.colors.size(), qsizetype(e.colors.size())) << e.name;
        ASSERT_EQ(t.colorPaths.size(), qsizetype(e.colors.size())) << e.name;
        for (size_t c = 0; c < e.colors.size(); ++c) {
            const QColor& q = t.colors[qsizetype(c)];
            // red(), green() and blue() also answer for a colour stored as HSV or another model,
            // so the components alone would not show how it is stored. QColor's equality takes the
            // model into account.
            EXPECT_EQ(q.spec(), QColor::Rgb) << e.name;
            EXPECT_EQ(q.alpha(), 255) << e.name;
            // The extra parentheses keep the commas inside the braces from being read as
            // separators of macro arguments.
            EXPECT_EQ((std::array<int, 3>{q.red(), q.green(), q.blue()}),
                      (std::array<int, 3>{e.colors[c].r, e.colors[c].g, e.colors[c].b}))
                << e.name << " colour " << c + 1;
            // Numbering starts at 1: the colour at index 0 of gaowei gives ":/blush/gaowei_1.png".
            EXPECT_EQ(t.colorPaths[qsizetype(c)].toStdString(), stem + "_" + std::to_string(c + 1) + ".png")
                << e.name;
        }
    }
}

// Compares each pair once, at most 91 comparisons for a list of 14. A list with no entry or a
// single one counts as unique.
template <class T>
bool uniqueNames(const QList<T>& list)
{
    for (qsizetype i = 0; i < list.size(); ++i)
        for (qsizetype j = i + 1; j < list.size(); ++j)
            if (list[i].name == list[j].name)
                return false;
    return true;
}

} // namespace

TEST(MakeupCatalogue, EveryEntryOfTheEightListsWithItsColoursAndPaths)
{
    expectColoredEntries(QBlush::defaultBlushs(), "blush", kBlushes, "blush");
    expectColoredEntries(QEyeShadow::defaultEyeShadows(), "eyeShadow", kEyeShadows, "eye shadow");
    // The contacts: the seven plain ones, then the seven "actual" ones.
    expectPlainEntries(QColoredContact::defaultContacts(), "contactlen",
                       numberedNames({"contactlen_", "contactlen_actual_"}, 7), "contacts");
    expectPlainEntries(QEyeColor::defaultEyeColors(), "eyeColor", numberedNames({"iris_gray_"}, 7), "iris");
    // Lash names have no underscore before the number, line names have one.
    expectPlainEntries(QEyelashLower::defaultEyelashLower(), "eyeLashLower", numberedNames({"eyelash_lower"}, 9),
                       "lower lash");
    expectPlainEntries(QEyelashUpper::defaultEyelashUpper(), "eyeLashUpper", numberedNames({"eyelash_upper"}, 11),
                       "upper lash");
    expectPlainEntries(QEyelineLower::defaultEyelineLower(), "eyeLineLower", numberedNames({"eyeline_lower_"}, 7),
                       "lower line");
    expectPlainEntries(QEyelineUpper::defaultEyelineUpper(), "eyeLineUpper", numberedNames({"eyeline_upper_"}, 8),
                       "upper line");

    const qsizetype total = QBlush::defaultBlushs().size() + QEyeShadow::defaultEyeShadows().size() +
                            QColoredContact::defaultContacts().size() + QEyeColor::defaultEyeColors().size() +
                            QEyelashLower::defaultEyelashLower().size() + QEyelashUpper::defaultEyelashUpper().size() +
                            QEyelineLower::defaultEyelineLower().size() + QEyelineUpper::defaultEyelineUpper().size();
    // 7 blushes + 14 eye shadows + 14 contacts + 7 irises + 9 lower lashes + 11 upper lashes + 7
    // lower lines + 8 upper lines.
    EXPECT_EQ(total, 77);
    EXPECT_TRUE(uniqueNames(QBlush::defaultBlushs()));
    EXPECT_TRUE(uniqueNames(QEyeShadow::defaultEyeShadows()));
    EXPECT_TRUE(uniqueNames(QColoredContact::defaultContacts()));
    EXPECT_TRUE(uniqueNames(QEyelashUpper::defaultEyelashUpper()));
}

// Spells the names and paths out as literals, so a mistake in the helpers that assemble the
// expected strings for the first test cannot hide here.
TEST(MakeupCatalogue, FirstAndLastEntriesAndTheVariantPathsOfRepeatedColours)
{
    struct Ends
    {
        QString first, last;
        QString firstTemplate;
    };
    // first() and last() need a list that is not empty. The rows stand in the same order as those
    // of the expected table below, with the eye shadows at the end.
    const Ends ends[] = {
        {QBlush::defaultBlushs().first().name, QBlush::defaultBlushs().last().name,
         QBlush::defaultBlushs().first().templatePath},
        {QColoredContact::defaultContacts().first().name, QColoredContact::defaultContacts().last().name,
         QColoredContact::defaultContacts().first().templatePath},
        {QEyeColor::defaultEyeColors().first().name, QEyeColor::defaultEyeColors().last().name,
         QEyeColor::defaultEyeColors().first().templatePath},
        {QEyelashLower::defaultEyelashLower().first().name, QEyelashLower::defaultEyelashLower().last().name,
         QEyelashLower::defaultEyelashLower().first().templatePath},
        {QEyelashUpper::defaultEyelashUpper().first().name, QEyelashUpper::defaultEyelashUpper().last().name,
         QEyelashUpper::defaultEyelashUpper().first().templatePath},
        {QEyelineLower::defaultEyelineLower().first().name, QEyelineLower::defaultEyelineLower().last().name,
         QEyelineLower::defaultEyelineLower().first().templatePath},
        {QEyelineUpper::defaultEyelineUpper().first().name, QEyelineUpper::defaultEyelineUpper().last().name,
         QEyelineUpper::defaultEyelineUpper().first().templatePath},
        {QEyeShadow::defaultEyeShadows().first().name, QEyeShadow::defaultEyeShadows().last().name,
         QEyeShadow::defaultEyeShadows().first().templatePath},
    };
    // Each row holds the first name, the last name and the template path of the first entry. The
    // loop below takes its bound from ends alone, so both tables must keep the same number of
    // rows.
    const char* expected[][3] = {
        {"blush_default", "shanxing", ":/blush/blush_default.tmt"},
        {"contactlen_1", "contactlen_actual_7", ":/contactlen/contactlen_1.tmt"},
        {"iris_gray_1", "iris_gray_7", ":/eyeColor/iris_gray_1.tmt"},
        {"eyelash_lower1", "eyelash_lower9", ":/eyeLashLower/eyelash_lower1.tmt"},
        {"eyelash_upper1", "eyelash_upper11", ":/eyeLashUpper/eyelash_upper1.tmt"},
        {"eyeline_lower_1", "eyeline_lower_7", ":/eyeLineLower/eyeline_lower_1.tmt"},
        {"eyeline_upper_1", "eyeline_upper_8", ":/eyeLineUpper/eyeline_upper_1.tmt"},
        {"banyanyingzu", "zilv", ":/eyeShadow/banyanyingzu.tmt"},
    };
    for (size_t i = 0; i < std::size(ends); ++i) {
        EXPECT_EQ(ends[i].first, QLatin1String(expected[i][0]));
        EXPECT_EQ(ends[i].last, QLatin1String(expected[i][1]));
        EXPECT_EQ(ends[i].firstTemplate, QLatin1String(expected[i][2]));
    }

    // Index 1 is dual_gaowei; the entry named plain gaowei stands at index 4. Binding a reference
    // to the element relies on the accessor returning the list by reference, since an element of a
    // temporary list would be gone after this statement.
    const QBlush& gaowei = QBlush::defaultBlushs()[1];
    EXPECT_EQ(gaowei.colorPaths,
              (QList<QString>{QStringLiteral(":/blush/dual_gaowei_1.png"), QStringLiteral(":/blush/dual_gaowei_2.png")}));
    const QEyeShadow& banyan = QEyeShadow::defaultEyeShadows()[0];
    ASSERT_EQ(banyan.colorPaths.size(), 3);
    // The first and third colours are both (63, 128, 171), yet the third keeps its own image: the
    // suffix follows the position, not the colour value.
    EXPECT_EQ(banyan.colors[0], banyan.colors[2]);
    EXPECT_EQ(banyan.colorPaths[2], QStringLiteral(":/eyeShadow/banyanyingzu_3.png"));
    // An entry with a single colour still gets the suffix _1.
    EXPECT_EQ(QEyeShadow::defaultEyeShadows()[12].colorPaths,
              QList<QString>{QStringLiteral(":/eyeShadow/yuanjianbian_1.png")});
}

TEST(MakeupCatalogue, PathRuleOnTemplatesMadeByHand)
{
    const QColor pink(248, 173, 196);
    // Names are used as given: no case change, no escaping.
    QBlush blush(QStringLiteral("My Blush"), {pink, pink});
    // The constructor leaves the paths empty; they appear once findRelatedRes() has run.
    EXPECT_TRUE(blush.templatePath.isEmpty());
    EXPECT_TRUE(blush.colorPaths.isEmpty());
    blush.findRelatedRes();
    EXPECT_EQ(blush.templatePath, QStringLiteral(":/blush/My Blush.tmt"));
    EXPECT_EQ(blush.previewPath, QStringLiteral(":/blush/My Blush.jpg"));
    EXPECT_EQ(blush.colorPaths,
              (QList<QString>{QStringLiteral(":/blush/My Blush_1.png"), QStringLiteral(":/blush/My Blush_2.png")}));
    // A second call builds the same paths, not twice as many.
    blush.findRelatedRes();
    EXPECT_EQ(blush.colorPaths.size(), 2);

    // Without colours the template path is still built, and the list of colour paths stays empty.
    QEyeShadow none(QStringLiteral("bare"), {});
    none.findRelatedRes();
    EXPECT_EQ(none.templatePath, QStringLiteral(":/eyeShadow/bare.tmt"));
    EXPECT_TRUE(none.colorPaths.isEmpty());

    // Through the base class: the kind's own rule runs.
    QEyelineUpper line(QStringLiteral("x"));
    // Calling through a QTemplate reference shows that findRelatedRes() is virtual. The base
    // version would have left the path empty, as the plain template below shows.
    QTemplate& base = line;
    base.findRelatedRes();
    EXPECT_EQ(line.templatePath, QStringLiteral(":/eyeLineUpper/x.tmt"));

    QTemplate plain(QStringLiteral("plain"));
    QLipstick lipstick(QStringLiteral("red"));
    // The cast gives both list elements the type QTemplate*; with two different pointer types the
    // list's element type could not be deduced.
    for (QTemplate* t : {&plain, static_cast<QTemplate*>(&lipstick)}) {
        t->findRelatedRes();
        EXPECT_TRUE(t->templatePath.isEmpty()) << t->name.toStdString();
        EXPECT_TRUE(t->previewPath.isEmpty()) << t->name.toStdString();
    }

    // A copy shares its source's strings and lists.
    const QBlush copy = blush;
    // constData() does not detach, so equal pointers mean one shared buffer. data() on the
    // non-const source would give it a copy of its own and spoil the comparison.
    EXPECT_TRUE(copy.colorPaths.constData() == blush.colorPaths.constData());
    EXPECT_TRUE(copy.name.constData() == blush.name.constData());
}

// Racing first callers: every thread sees the same filled list, sharing one
// storage, so the list was built once. The first call of each accessor in
// this process happens here (each test runs in a process of its own).
TEST(MakeupCatalogue, SixteenRacingFirstCallersFillEachListOnce)
{
    constexpr int kThreads = 16;
    // What one thread observed. Each thread writes to its own element, so no lock is needed, and
    // the main thread reads them after the joins.
    struct Seen
    {
        // Blushes and eye shadows are compared by the address of the list object, the six other
        // kinds by the address of their entries.
        const void* blushes = nullptr;
        const void* shadows = nullptr;
        const void* storage[6] = {};
        qsizetype sizes[8] = {};
    };
    // Sized before any thread starts and not resized later, so the reference each thread takes to
    // its element stays valid.
    std::vector<Seen> seen(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // A start gate: each thread counts itself in and spins until all 16 have arrived,
            // which makes the first calls overlap as closely as possible.
            ready.fetch_add(1);
            while (ready.load() < kThreads) {
            }
            Seen& s = seen[size_t(t)];
            // Each thread starts with a different kind so that all of them
            // meet first callers of every kind.
            for (int k = 0; k < 8; ++k) {
                // Thread t begins with kind t % 8, so two threads open on each kind: threads 1 and
                // 9 both start with the eye shadows.
                switch ((k + t) % 8) {
                case 0: s.blushes = &QBlush::defaultBlushs(); s.sizes[0] = QBlush::defaultBlushs().size(); break;
                case 1: s.shadows = &QEyeShadow::defaultEyeShadows(); s.sizes[1] = QEyeShadow::defaultEyeShadows().size(); break;
                // l is a local copy of the list, and its data pointer is kept only for comparison,
                // not for reading through it. The index into storage is the kind's number minus 2.
                case 2: { auto l = QColoredContact::defaultContacts(); s.storage[0] = l.constData(); s.sizes[2] = l.size(); break; }
                case 3: { auto l = QEyeColor::defaultEyeColors(); s.storage[1] = l.constData(); s.sizes[3] = l.size(); break; }
                case 4: { auto l = QEyelashLower::defaultEyelashLower(); s.storage[2] = l.constData(); s.sizes[4] = l.size(); break; }
                case 5: { auto l = QEyelashUpper::defaultEyelashUpper(); s.storage[3] = l.constData(); s.sizes[5] = l.size(); break; }
                case 6: { auto l = QEyelineLower::defaultEyelineLower(); s.storage[4] = l.constData(); s.sizes[6] = l.size(); break; }
                case 7: { auto l = QEyelineUpper::defaultEyelineUpper(); s.storage[5] = l.constData(); s.sizes[7] = l.size(); break; }
                }
            }
        });
    }
    // The joins must come before the checks: they make the writes of every thread visible here.
    for (std::thread& t : threads)
        t.join();
    // Indexed by the case numbers of the switch above, not by the order of the storage array.
    const qsizetype sizes[8] = {7, 14, 14, 7, 9, 11, 7, 8};
    for (int t = 0; t < kThreads; ++t) {
        const Seen& s = seen[size_t(t)];
        EXPECT_EQ(s.blushes, &QBlush::defaultBlushs());
        EXPECT_EQ(s.shadows, &QEyeShadow::defaultEyeShadows());
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(s.storage[i], seen[0].storage[i]) << "thread " << t << " list " << i;
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(s.sizes[i], sizes[i]) << "thread " << t << " list " << i;
    }
    // Later calls hand out the same storage: shared copies, no entry copied.
    EXPECT_EQ(QColoredContact::defaultContacts().constData(), seen[0].storage[0]);
    EXPECT_EQ(QEyelineUpper::defaultEyelineUpper().constData(), seen[0].storage[5]);
}
