/*
 * Supplies the catalogue of built-in makeup templates, whose preview, template and colour picture
 * paths are derived from an entry's name and a resource folder per kind. Each default list is a
 * static that onceBuilt fills at first use: entries are appended first, then each derives its
 * paths. Paths are only put together as text; nothing here checks that the resource exists. Order
 * matters, because a new PXFaceSalonParameters takes the first entry of these lists.
 */
#include "face/salon/PXMakeupTemplate.h"

#include <mutex>

namespace {

// Appends stem + "_<n>.png" for n = 1 .. count (repeated colours included).
void fillColorPaths(QList<QString>& paths, const QString& stem, qsizetype count)
{
    // Clearing first lets findRelatedRes run again without doubling the list. Two colours on the
    // stem ":/blush/dual_gaowei" give "dual_gaowei_1.png" and "dual_gaowei_2.png" in that folder.
    paths.clear();
    paths.reserve(count);
    for (qsizetype n = 1; n <= count; ++n)
        paths.append(stem + QLatin1Char('_') + QString::number(n) + QStringLiteral(".png"));
}

// One default list, built once: each entry constructed, given its paths and
// appended, in order.
template <class T, class Build>
const QList<T>& onceBuilt(QList<T>& list, std::once_flag& once, Build build)
{
    // Threads that arrive during the first build wait here until the paths are filled too, so none
    // sees a half-built list. Later calls skip straight to the return.
    std::call_once(once, [&] {
        build(list);
        for (T& t : list)
            t.findRelatedRes();
    });
    return list;
}

// Names pattern.arg(n) for n = first .. last (decimal, no padding).
template <class T>
void appendNumbered(QList<T>& list, const char* pattern, int first, int last)
{
    for (int n = first; n <= last; ++n)
        list.append(T(QString::fromLatin1(pattern).arg(n)));
}

template <class T>
QList<T> numberedList(const char* pattern, int count)
{
    // There is one list per type T, not per pattern: a second call for the same T with another
    // pattern or count would get the first list back. Each type should therefore call this from
    // one place only.
    static QList<T> list;
    static std::once_flag once;
    return onceBuilt(list, once, [&](QList<T>& l) { appendNumbered(l, pattern, 1, count); });
}

struct Rgb
{
    int r, g, b;
};

QList<QColor> colorsOf(std::initializer_list<Rgb> rgbs)
{
    QList<QColor> colors;
    colors.reserve(qsizetype(rgbs.size()));
    for (const Rgb& c : rgbs)
        colors.append(QColor(c.r, c.g, c.b));
    return colors;
}

} // namespace

QTemplate::QTemplate(const QString& name) : name(name) {}
QTemplate::~QTemplate() = default;
// Does nothing, so an entry whose type does not supply its own version gets no paths from
// onceBuilt.
void QTemplate::findRelatedRes() {}

QString QTemplate::fillPaths(const QString& folder)
{
    // The folder must end in a slash, as the name is joined on directly: ":/blush/" and "gaowei"
    // give ":/blush/gaowei.jpg" and ":/blush/gaowei.tmt". The stem is returned so that colour
    // pictures can be named from it.
    const QString stem = folder + name;
    previewPath = stem + QStringLiteral(".jpg");
    templatePath = stem + QStringLiteral(".tmt");
    return stem;
}

QBlush::QBlush(const QString& name, const QList<QColor>& colors) : QTemplate(name), colors(colors) {}
QBlush::~QBlush() = default;

void QBlush::findRelatedRes()
{
    // fillPaths runs first as an argument, setting the preview and template paths, and its stem
    // then names one picture per colour.
    fillColorPaths(colorPaths, fillPaths(QStringLiteral(":/blush/")), colors.size());
}

const QList<QBlush>& QBlush::defaultBlushs()
{
    static QList<QBlush> list;
    static std::once_flag once;
    return onceBuilt(list, once, [](QList<QBlush>& l) {
        // First in the list, so its colour and ":/blush/blush_default.tmt" are the blush of a new
        // record.
        l.append(QBlush(QStringLiteral("blush_default"), colorsOf({{254, 61, 91}})));
        l.append(QBlush(QStringLiteral("dual_gaowei"), colorsOf({{255, 155, 155}, {255, 191, 139}})));
        l.append(QBlush(QStringLiteral("dual_jiace"), colorsOf({{248, 173, 196}, {247, 132, 105}})));
        l.append(QBlush(QStringLiteral("dual_shanxing"), colorsOf({{247, 132, 105}, {248, 173, 196}})));
        l.append(QBlush(QStringLiteral("gaowei"), colorsOf({{248, 173, 196}})));
        l.append(QBlush(QStringLiteral("jiace"), colorsOf({{248, 173, 196}})));
        l.append(QBlush(QStringLiteral("shanxing"), colorsOf({{248, 173, 196}})));
    });
}

QColoredContact::QColoredContact(const QString& name) : QTemplate(name) {}
void QColoredContact::findRelatedRes() { fillPaths(QStringLiteral(":/contactlen/")); }

QList<QColoredContact> QColoredContact::defaultContacts()
{
    static QList<QColoredContact> list;
    static std::once_flag once;
    return onceBuilt(list, once, [](QList<QColoredContact>& l) {
        // Two runs of names share this list, 14 entries in all, which numberedList with its single
        // pattern cannot make. "contactlen_1" has to stay first to remain the default lens.
        appendNumbered(l, "contactlen_%1", 1, 7);
        appendNumbered(l, "contactlen_actual_%1", 1, 7);
    });
}

QEyeColor::QEyeColor(const QString& name) : QTemplate(name) {}
void QEyeColor::findRelatedRes() { fillPaths(QStringLiteral(":/eyeColor/")); }
QList<QEyeColor> QEyeColor::defaultEyeColors() { return numberedList<QEyeColor>("iris_gray_%1", 7); }

QEyelashLower::QEyelashLower(const QString& name) : QTemplate(name) {}
void QEyelashLower::findRelatedRes() { fillPaths(QStringLiteral(":/eyeLashLower/")); }
QList<QEyelashLower> QEyelashLower::defaultEyelashLower()
{
    // The number follows the name without an underscore, giving "eyelash_lower1" to
    // "eyelash_lower9", unlike the eyeline names. The pattern becomes part of the resource path,
    // so the difference matters.
    return numberedList<QEyelashLower>("eyelash_lower%1", 9);
}

QEyelashUpper::QEyelashUpper(const QString& name) : QTemplate(name) {}
void QEyelashUpper::findRelatedRes() { fillPaths(QStringLiteral(":/eyeLashUpper/")); }
QList<QEyelashUpper> QEyelashUpper::defaultEyelashUpper()
{
    return numberedList<QEyelashUpper>("eyelash_upper%1", 11);
}

QEyelineLower::QEyelineLower(const QString& name) : QTemplate(name) {}
void QEyelineLower::findRelatedRes() { fillPaths(QStringLiteral(":/eyeLineLower/")); }
QList<QEyelineLower> QEyelineLower::defaultEyelineLower()
{
    return numberedList<QEyelineLower>("eyeline_lower_%1", 7);
}

QEyelineUpper::QEyelineUpper(const QString& name) : QTemplate(name) {}
void QEyelineUpper::findRelatedRes() { fillPaths(QStringLiteral(":/eyeLineUpper/")); }
QList<QEyelineUpper> QEyelineUpper::defaultEyelineUpper()
{
    return numberedList<QEyelineUpper>("eyeline_upper_%1", 8);
}

QEyeShadow::QEyeShadow(const QString& name, const QList<QColor>& colors) : QTemplate(name), colors(colors) {}
QEyeShadow::~QEyeShadow() = default;

void QEyeShadow::findRelatedRes()
{
    fillColorPaths(colorPaths, fillPaths(QStringLiteral(":/eyeShadow/")), colors.size());
}

const QList<QEyeShadow>& QEyeShadow::defaultEyeShadows()
{
    static QList<QEyeShadow> list;
    static std::once_flag once;
    return onceBuilt(list, once, [](QList<QEyeShadow>& l) {
        // The lambda holds the list by reference, which is fine because it is used only during
        // this build.
        const auto add = [&l](const char* name, std::initializer_list<Rgb> rgbs) {
            l.append(QEyeShadow(QString::fromLatin1(name), colorsOf(rgbs)));
        };
        // Entries here have at most three colours. More than four would be cut by
        // colorList2ColorArray and refused when a saved record is read.
        add("banyanyingzu", {{63, 128, 171}, {193, 155, 129}, {63, 128, 171}});
        add("bingyanglanlv", {{221, 123, 2}, {8, 122, 75}});
        add("eyeshadow12", {{69, 39, 22}, {253, 182, 159}});
        add("rimu", {{254, 247, 231}, {203, 139, 72}, {54, 23, 8}});
        add("lvse", {{153, 81, 41}, {150, 224, 237}, {254, 247, 231}});
        // Equal colours are kept as two entries, so this one still gets two pictures,
        // "meizhuang8_1.png" and "meizhuang8_2.png".
        add("meizhuang8", {{140, 192, 206}, {140, 192, 206}});
        add("qingxinhaiyangzhuang", {{11, 105, 203}, {0, 0, 0}});
        add("shangxiashuangse", {{233, 218, 103}, {82, 32, 177}});
        add("sxyanxian", {{12, 237, 44}, {205, 0, 0}});
        add("taohuayanzhuang", {{218, 198, 185}, {227, 89, 98}, {54, 23, 8}});
        add("yanxunzuhe", {{173, 200, 79}, {173, 200, 79}, {205, 123, 20}});
        add("yaogunnvwang", {{221, 123, 2}, {8, 122, 75}, {205, 0, 0}});
        add("yuanjianbian", {{205, 122, 112}});
        add("zilv", {{142, 57, 239}, {54, 119, 2}});
    });
}

QLipstick::QLipstick(const QString& name) : QTemplate(name) {}
