/*
 * Builds, compares, packs and streams one face's retouch record, and decides which template files
 * may be read. A new record takes the first entry of each catalogue list. streamFields sets a
 * single field order that RecordWriter and RecordReader both walk, so the two directions stay in
 * step. Reading fills a scratch copy, which replaces the target only if the stream is still Ok at
 * the end. Template paths are checked when a record is read and again when loadMakeupTemplate
 * opens the file, because the path fields can also be set directly.
 */
#include "face/salon/PXFaceSalonParameters.h"

#include "face/salon/PXMakeupTemplate.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>

PXFaceSalonParameters::PXFaceSalonParameters()
{
    // constFirst needs a non-empty list, so each catalogue list must keep at least one entry. The
    // blush and eye-shadow lists are returned by reference and live on, so a reference to their
    // entry may be kept.
    const QBlush& blush = QBlush::defaultBlushs().constFirst();
    blushColors = blush.colors;
    blushTemplate = blush.templatePath;
    // This list and the next five come back by value. The temporary lasts to the end of the
    // statement, long enough to copy the path; keeping a reference to the entry would leave it
    // dangling.
    lensTemplate = QColoredContact::defaultContacts().constFirst().templatePath;
    eyeColorTemplate = QEyeColor::defaultEyeColors().constFirst().templatePath;
    lowerLashTemplate = QEyelashLower::defaultEyelashLower().constFirst().templatePath;
    upperLashTemplate = QEyelashUpper::defaultEyelashUpper().constFirst().templatePath;
    lowerEyelineTemplate = QEyelineLower::defaultEyelineLower().constFirst().templatePath;
    upperEyelineTemplate = QEyelineUpper::defaultEyelineUpper().constFirst().templatePath;
    const QEyeShadow& shadow = QEyeShadow::defaultEyeShadows().constFirst();
    eyeShadowColors = shadow.colors;
    eyeShadowTemplate = shadow.templatePath;
}

PXFaceSalonParameters::~PXFaceSalonParameters() = default;
PXFaceSalonParameters::PXFaceSalonParameters(const PXFaceSalonParameters&) = default;
PXFaceSalonParameters::PXFaceSalonParameters(PXFaceSalonParameters&&) noexcept = default;
PXFaceSalonParameters& PXFaceSalonParameters::operator=(const PXFaceSalonParameters&) = default;
PXFaceSalonParameters& PXFaceSalonParameters::operator=(PXFaceSalonParameters&&) noexcept = default;

void PXFaceSalonParameters::setParameters(const PXFaceSalonParameters& other)
{
    *this = other;
}

namespace {

bool sameColors(const QList<QColor>& a, const QList<QColor>& b)
{
    // The sizes must match before the loop, which indexes both lists by the length of the first.
    if (a.size() != b.size())
        return false;
    // QColor equality also compares the colour model and alpha, so an HSV colour and an RGB colour
    // that look alike count as different.
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

} // namespace

bool PXFaceSalonParameters::operator==(const PXFaceSalonParameters& o) const
{
    // The fields are listed by hand: a new field has to be added here and in streamFields, or two
    // records that differ only in it compare equal and its value is lost on saving.
    return deblemish == o.deblemish && depouchLevel == o.depouchLevel && depouchStatus == o.depouchStatus &&
           softenLevel == o.softenLevel && softenStatus == o.softenStatus && whitenLevel == o.whitenLevel &&
           whitenStatus == o.whitenStatus && antishineLevel == o.antishineLevel &&
           antishineArea == o.antishineArea && antishineStatus == o.antishineStatus && mendLevel == o.mendLevel &&
           mendStatus == o.mendStatus && bronzerLevel == o.bronzerLevel && bronzerStatus == o.bronzerStatus &&
           foundationLevel == o.foundationLevel && foundationColor == o.foundationColor &&
           foundationStatus == o.foundationStatus && teethLevel == o.teethLevel && teethStatus == o.teethStatus &&
           eyeBrightenLevel == o.eyeBrightenLevel && eyeBrightenStatus == o.eyeBrightenStatus &&
           reshape5Level == o.reshape5Level && reshape5Status == o.reshape5Status &&
           reshape2Level == o.reshape2Level && reshape2Status == o.reshape2Status &&
           reshape4Level == o.reshape4Level && reshape4Status == o.reshape4Status &&
           reshape1Level == o.reshape1Level && reshape1Status == o.reshape1Status &&
           reshape3Level == o.reshape3Level && reshape3Status == o.reshape3Status &&
           blushIntensity == o.blushIntensity && sameColors(blushColors, o.blushColors) &&
           blushTemplate == o.blushTemplate && blushStatus == o.blushStatus &&
           lipstickIntensity == o.lipstickIntensity && glossIntensity == o.glossIntensity &&
           lipstickColor == o.lipstickColor && lipstickStatus == o.lipstickStatus &&
           lensIntensity == o.lensIntensity && lensTemplate == o.lensTemplate && lensStatus == o.lensStatus &&
           eyeColorIntensity == o.eyeColorIntensity && eyeColor == o.eyeColor &&
           eyeColorTemplate == o.eyeColorTemplate && eyeColorStatus == o.eyeColorStatus &&
           lashIntensity == o.lashIntensity && lashColor == o.lashColor &&
           lowerLashTemplate == o.lowerLashTemplate && upperLashTemplate == o.upperLashTemplate &&
           lashStatus == o.lashStatus && eyelineIntensity == o.eyelineIntensity &&
           eyelineColor == o.eyelineColor && lowerEyelineTemplate == o.lowerEyelineTemplate &&
           upperEyelineTemplate == o.upperEyelineTemplate && eyelineStatus == o.eyelineStatus &&
           eyeShadowIntensity == o.eyeShadowIntensity && glitterIntensity == o.glitterIntensity &&
           sameColors(eyeShadowColors, o.eyeShadowColors) && eyeShadowTemplate == o.eyeShadowTemplate &&
           eyeShadowStatus == o.eyeShadowStatus;
}

bool PXFaceSalonParameters::isDefaultParameters(const PXFaceSalonParameters& p)
{
    // A skin feature switched on counts even at its default level: the
    // foundation's default level is 25, which paints.
    const uint8_t skinStatuses[] = {p.depouchStatus,   p.softenStatus,      p.whitenStatus,   p.antishineStatus,
                                    p.mendStatus,      p.bronzerStatus,     p.foundationStatus, p.teethStatus,
                                    p.eyeBrightenStatus, p.reshape5Status,  p.reshape2Status, p.reshape4Status,
                                    p.reshape1Status,  p.reshape3Status};
    // A status byte can hold something other than 1 or 2, since the stream reader stores it as it
    // comes. Such a value, say 0, counts as not switched on for a skin feature, but in the makeup
    // loop below it makes the record non-default.
    for (uint8_t s : skinStatuses)
        if (s == StatusOn)
            return false;
    const uint8_t makeupStatuses[] = {p.blushStatus, p.lipstickStatus, p.eyeColorStatus, p.lashStatus,
                                      p.eyelineStatus, p.lensStatus, p.eyeShadowStatus};
    for (uint8_t s : makeupStatuses)
        if (s != StatusOff)
            return false;
    // Levels count even while their feature is off: softenLevel 10 with softenStatus off is not a
    // default record. Makeup intensities are left out, so changing lipstickIntensity while the
    // lipstick is off keeps the record default.
    return !p.deblemish && p.depouchLevel == 0 && p.softenLevel == 0 && p.whitenLevel == 0 &&
           p.antishineLevel == 0 && p.antishineArea == 45 && p.mendLevel == 0 && p.bronzerLevel == 0 &&
           p.foundationLevel == 25 && p.teethLevel == 0 && p.eyeBrightenLevel == 0 && p.reshape5Level == 0 &&
           p.reshape2Level == 0 && p.reshape4Level == 0 && p.reshape1Level == 0 && p.reshape3Level == 0;
}

PXColorArray colorList2ColorArray(const QList<QColor>& list)
{
    PXColorArray a{{0, 0, 0, 0}, 0};
    // Colours after the fourth are dropped, which keeps the loop inside the four words. The type
    // is spelled out because std::min needs both arguments to have one type and qsizetype need not
    // be int64_t.
    a.count = std::min<int64_t>(list.size(), 4);
    for (int64_t i = 0; i < a.count; ++i) {
        const QColor& c = list[qsizetype(i)];
        // Red goes into the lowest byte: the colour (254, 61, 91), or FE 3D 5B in hex, becomes
        // 0x005B3DFE. Alpha is not carried over.
        a.colors[i] = int32_t(uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16);
    }
    return a;
}

// The non-const references cannot bind to the lists of a const record, so the record's own == has
// to call sameColors.
bool operator==(QList<QColor>& a, QList<QColor>& b)
{
    return sameColors(a, b);
}

QString makeupTemplateFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Without this test an empty location would give "/makeup-templates" at the root of the file
    // system, and isMakeupTemplatePath would accept files there.
    if (data.isEmpty())
        return QString();
    return QDir::cleanPath(data + QStringLiteral("/makeup-templates"));
}

namespace {

// The path with links and "." / ".." resolved as far as it exists.
QString resolvedPath(const QString& path)
{
    const QFileInfo info(path);
    // canonicalFilePath gives an empty string for a path that does not exist, so it is asked only
    // about paths that do.
    if (info.exists())
        return info.canonicalFilePath();
    // When just the last part is absent, the links in its folder are still resolved. If /data is a
    // link to /mnt/data, the absent /data/a.tmt becomes /mnt/data/a.tmt and still compares
    // correctly with a resolved root.
    const QFileInfo parent(info.absolutePath());
    if (parent.exists())
        return QDir::cleanPath(parent.canonicalFilePath() + QLatin1Char('/') + info.fileName());
    // With the parent absent as well, "." and ".." are removed from the text alone and no links
    // are followed.
    return QDir::cleanPath(info.absoluteFilePath());
}

} // namespace

bool isMakeupTemplatePath(const QString& path)
{
    // Empty means that no template is chosen. A record with an empty path must stay readable from
    // a stream, so this is not a refusal.
    if (path.isEmpty())
        return true;
    if (path.startsWith(QLatin1String(":/"))) {
        // Resources cannot name the file system, but keep ".." from climbing
        // out of the resource root's meaning.
        const QString clean = QDir::cleanPath(path);
        return clean.startsWith(QLatin1String(":/")) && !clean.startsWith(QLatin1String(":/.."));
    }
    // A relative path would depend on the working directory of the moment. A zero character could
    // end the name early in a system call, so that another file than the one checked is meant.
    if (QDir::isRelativePath(path) || path.contains(QChar(0)))
        return false;
    const QString folder = makeupTemplateFolder();
    if (folder.isEmpty())
        return false;
    // Both sides go through the same resolution: if the data location lies behind a link, a
    // resolved target would not start with the unresolved folder.
    const QString root = resolvedPath(folder);
    const QString target = resolvedPath(path);
    // The added slash makes the match end at a folder boundary. Without it
    // "/d/makeup-templates-old/a.tmt" would pass for the root "/d/makeup-templates". The folder
    // itself is refused too.
    return target.startsWith(root + QLatin1Char('/'));
}

QByteArray loadMakeupTemplate(const QString& path)
{
    // The empty path is tested separately because isMakeupTemplatePath accepts it. An empty result
    // can mean a refused path, a failed read or an empty file; callers cannot tell these apart.
    if (path.isEmpty() || !isMakeupTemplatePath(path))
        return QByteArray();
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kMakeupTemplateMaxBytes)
        return QByteArray();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    // The size may change between the look and the read: read one byte
    // more than allowed to notice.
    QByteArray bytes = file.read(kMakeupTemplateMaxBytes + 1);
    // A file of exactly kMakeupTemplateMaxBytes is returned. One byte more refuses it whole, so a
    // caller does not get a template cut off at the limit.
    if (bytes.size() > kMakeupTemplateMaxBytes)
        return QByteArray();
    return bytes;
}

namespace {

// Equal to the number of words in PXColorArray, so a list read from a stream always fits there
// without being shortened.
constexpr qint32 kMaxStreamColors = 4;
// Longest template path a stream may carry, in UTF-16 units (a file-system
// path is at most 4096 bytes).
constexpr quint32 kMaxStreamPathUnits = 4096;

// Reads a QString in Qt's stream form (a quint32 byte count, 0xffffffff for
// a null string, then UTF-16 units in the stream's byte order), refusing a
// count over kMaxStreamPathUnits before reading or allocating.
void readBoundedString(QDataStream& s, QString& out)
{
    if (s.version() == 1) { // Latin-1 byte arrays in the oldest form
        QByteArray latin;
        s >> latin;
        // One Latin-1 byte becomes one UTF-16 unit, so the byte count can be compared with the
        // limit in units directly.
        if (latin.size() > qsizetype(kMaxStreamPathUnits))
            s.setStatus(QDataStream::ReadCorruptData);
        else
            out = QString::fromLatin1(latin);
        return;
    }
    quint32 bytes = 0;
    s >> bytes;
    if (s.status() != QDataStream::Ok)
        return;
    // This has to come before the oddness test below: the null marker is an odd number and would
    // be refused there as corrupt.
    if (bytes == 0xffffffffu) {
        out = QString();
        return;
    }
    // An odd count would end in half a unit. With 4096 units allowed, 8192 bytes pass, while 8194
    // and 7 are refused.
    if ((bytes & 1u) || bytes / 2 > kMaxStreamPathUnits) {
        s.setStatus(QDataStream::ReadCorruptData);
        return;
    }
    QString text(qsizetype(bytes / 2), Qt::Uninitialized);
    // The buffer starts uninitialized, so a short read must leave before the text reaches the
    // caller.
    if (s.readRawData(reinterpret_cast<char*>(text.data()), int(bytes)) != int(bytes)) {
        s.setStatus(QDataStream::ReadPastEnd);
        return;
    }
    const bool streamBig = s.byteOrder() == QDataStream::BigEndian;
    const bool hostBig = QSysInfo::ByteOrder == QSysInfo::BigEndian;
    // readRawData copies bytes without converting them. "A" (0x0041) from a big-endian stream,
    // QDataStream's default, arrives on a little-endian host as 0x4100, and the swap restores
    // 0x0041.
    if (streamBig != hostBig) {
        char16_t* u = reinterpret_cast<char16_t*>(text.data());
        for (qsizetype i = 0; i < text.size(); ++i)
            u[i] = char16_t((u[i] >> 8) | (u[i] << 8));
    }
    out = text;
}

// The stream form's order of fields, for the writer and the reader alike:
// io(...) for a bool, an int (qint32), a QColor or a colour list (qint32
// count and the colours), io.status(...) for a status byte (qint8) and
// io.path(...) for a template path (QString).
template <class Io, class Record>
void streamFields(Io& io, Record& p)
{
    // The stream holds no version and no field names, only positions. Inserting, removing or
    // swapping a field here makes records saved earlier read wrongly.
    io(p.deblemish);
    io(p.depouchLevel).status(p.depouchStatus);
    io(p.softenLevel).status(p.softenStatus);
    io(p.whitenLevel).status(p.whitenStatus);
    io(p.antishineLevel)(p.antishineArea).status(p.antishineStatus);
    // Foundation is streamed before mend and bronzer, although the class declares it after them;
    // the order here is the one that counts.
    io(p.foundationLevel)(p.foundationColor).status(p.foundationStatus);
    io(p.mendLevel).status(p.mendStatus);
    io(p.bronzerLevel).status(p.bronzerStatus);
    io(p.teethLevel).status(p.teethStatus);
    io(p.eyeBrightenLevel).status(p.eyeBrightenStatus);
    io(p.reshape5Level).status(p.reshape5Status);
    io(p.reshape2Level).status(p.reshape2Status);
    io(p.reshape4Level).status(p.reshape4Status);
    io(p.reshape1Level).status(p.reshape1Status);
    io(p.reshape3Level).status(p.reshape3Status);
    io(p.blushIntensity)(p.blushColors).path(p.blushTemplate).status(p.blushStatus);
    io(p.lipstickIntensity)(p.glossIntensity)(p.lipstickColor).status(p.lipstickStatus);
    io(p.lensIntensity).path(p.lensTemplate).status(p.lensStatus);
    io(p.eyeColorIntensity)(p.eyeColor).path(p.eyeColorTemplate).status(p.eyeColorStatus);
    io(p.lashIntensity)(p.lashColor).path(p.lowerLashTemplate).path(p.upperLashTemplate).status(p.lashStatus);
    io(p.eyelineIntensity)(p.eyelineColor).path(p.lowerEyelineTemplate).path(p.upperEyelineTemplate).status(
        p.eyelineStatus);
    io(p.eyeShadowIntensity)(p.glitterIntensity)(p.eyeShadowColors).path(p.eyeShadowTemplate).status(
        p.eyeShadowStatus);
}

// The writing side of streamFields. It checks nothing and does not look at the stream's status, so
// a caller that needs to know of a failed write must ask the stream.
class RecordWriter
{
public:
    explicit RecordWriter(QDataStream& s) : m_s(s) {}

    RecordWriter& operator()(bool v)
    {
        m_s << v;
        return *this;
    }
    RecordWriter& operator()(int v)
    {
        m_s << qint32(v);
        return *this;
    }
    RecordWriter& operator()(const QColor& v)
    {
        m_s << v;
        return *this;
    }
    RecordWriter& operator()(const QList<QColor>& v)
    {
        // The reader refuses more than kMaxStreamColors entries, so a longer list must not be in a
        // record meant to be read back.
        m_s << qint32(v.size());
        for (const QColor& c : v)
            m_s << c;
        return *this;
    }
    // A separate name is needed because a uint8_t given to operator() would be promoted to int and
    // written as four bytes instead of one.
    RecordWriter& status(uint8_t v)
    {
        m_s << qint8(v);
        return *this;
    }
    RecordWriter& path(const QString& v)
    {
        m_s << v;
        return *this;
    }

private:
    QDataStream& m_s;
};

// Reads into the fields of a scratch record; each step stops at the first
// error so that nothing is read past a corrupt value.
class RecordReader
{
public:
    explicit RecordReader(QDataStream& s) : m_s(s) {}

    // QDataStream keeps its first error until it is reset, so after one failure the remaining
    // steps of streamFields do nothing.
    bool ok() const { return m_s.status() == QDataStream::Ok; }

    RecordReader& operator()(bool& v)
    {
        if (ok())
            m_s >> v;
        return *this;
    }
    RecordReader& operator()(int& v)
    {
        if (ok()) {
            qint32 x = 0;
            m_s >> x;
            v = x;
        }
        return *this;
    }
    RecordReader& status(uint8_t& v)
    {
        if (ok()) {
            qint8 x = 0;
            m_s >> x;
            // The byte is taken over without a range check; a stored -1 becomes 255.
            v = uint8_t(x);
        }
        return *this;
    }
    RecordReader& operator()(QColor& v)
    {
        if (ok())
            m_s >> v;
        return *this;
    }
    RecordReader& path(QString& v)
    {
        if (!ok())
            return *this;
        readBoundedString(m_s, v);
        // Marking the stream corrupt refuses the whole record, not just this path, because
        // operator>> then drops the scratch copy.
        if (ok() && !isMakeupTemplatePath(v))
            m_s.setStatus(QDataStream::ReadCorruptData);
        return *this;
    }
    RecordReader& operator()(QList<QColor>& v)
    {
        if (!ok())
            return *this;
        qint32 n = 0;
        m_s >> n;
        if (!ok())
            return *this;
        // The count is checked before anything is allocated for it.
        if (n < 0 || n > kMaxStreamColors) {
            m_s.setStatus(QDataStream::ReadCorruptData);
            return *this;
        }
        QList<QColor> colors;
        colors.reserve(n);
        for (qint32 i = 0; i < n && ok(); ++i) {
            QColor c;
            m_s >> c;
            colors.append(c);
        }
        // The list is handed over only when all n colours arrived; n = 0 gives an empty list.
        if (ok())
            v = std::move(colors);
        return *this;
    }

private:
    QDataStream& m_s;
};

} // namespace

QDataStream& operator<<(QDataStream& s, const PXFaceSalonParameters& p)
{
    RecordWriter w(s);
    streamFields(w, p);
    return s;
}

QDataStream& operator>>(QDataStream& s, PXFaceSalonParameters& target)
{
    // A stream already in error is left as it is, and its earlier error stays visible to the
    // caller.
    if (s.status() != QDataStream::Ok)
        return s;
    // Reading into a copy makes the change all or nothing: if the stream ends at the blush
    // colours, even the deblemish flag read first does not reach the target. The stream's position
    // is not put back.
    PXFaceSalonParameters p = target;
    RecordReader r(s);
    streamFields(r, p);
    if (r.ok())
        target = std::move(p);
    return s;
}
