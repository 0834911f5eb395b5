#pragma once

#include <cstdint>

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>

class QDataStream;

// One face's retouch settings: the skin features, the five reshaping kinds
// and the makeup effects with their colours and template files. Status
// bytes are 1 for on and 2 for off (the default); levels and intensities
// are 0..100. The makeup templates and the blush and eye-shadow colours
// default to the first entry of each of the catalogue's default lists
// (PXMakeupTemplate.h). Strings and lists are shared copies in Qt's manner.
class PXFaceSalonParameters
{
public:
    enum : uint8_t { StatusOn = 1, StatusOff = 2 };

    PXFaceSalonParameters();
    ~PXFaceSalonParameters();
    PXFaceSalonParameters(const PXFaceSalonParameters&);
    PXFaceSalonParameters(PXFaceSalonParameters&&) noexcept;
    PXFaceSalonParameters& operator=(const PXFaceSalonParameters&);
    PXFaceSalonParameters& operator=(PXFaceSalonParameters&&) noexcept;

    // Copies every field of `other`, as the copy assignment does.
    void setParameters(const PXFaceSalonParameters& other);

    // Every field equal: numbers and statuses by value, colours by QColor
    // equality, strings case-sensitively, colour lists entry by entry.
    bool operator==(const PXFaceSalonParameters& other) const;
    bool operator!=(const PXFaceSalonParameters& other) const { return !(*this == other); }

    // True when the record renders the photo unchanged: no blemish removal,
    // every skin and reshape level at its default (shine area 45,
    // foundation 25, the rest 0), no skin or reshape feature switched on and
    // every makeup effect off. Colours and template paths are not looked at.
    static bool isDefaultParameters(const PXFaceSalonParameters& p);

    bool deblemish = false;
    int depouchLevel = 0;
    uint8_t depouchStatus = StatusOff;
    int softenLevel = 0;
    uint8_t softenStatus = StatusOff;
    int whitenLevel = 0;
    uint8_t whitenStatus = StatusOff;
    int antishineLevel = 0;
    int antishineArea = 45;
    uint8_t antishineStatus = StatusOff;
    int mendLevel = 0;
    uint8_t mendStatus = StatusOff;
    int bronzerLevel = 0;
    uint8_t bronzerStatus = StatusOff;
    int foundationLevel = 25;
    QColor foundationColor = QColor(255, 255, 255);
    uint8_t foundationStatus = StatusOff;
    int teethLevel = 0;
    uint8_t teethStatus = StatusOff;
    int eyeBrightenLevel = 0;
    uint8_t eyeBrightenStatus = StatusOff;
    int reshape5Level = 0;
    uint8_t reshape5Status = StatusOff;
    int reshape2Level = 0;
    uint8_t reshape2Status = StatusOff;
    int reshape4Level = 0;
    uint8_t reshape4Status = StatusOff;
    int reshape1Level = 0;
    uint8_t reshape1Status = StatusOff;
    int reshape3Level = 0;
    uint8_t reshape3Status = StatusOff;
    int blushIntensity = 30;
    QList<QColor> blushColors;
    QString blushTemplate;
    uint8_t blushStatus = StatusOff;
    int lipstickIntensity = 40;
    int glossIntensity = 10;
    QColor lipstickColor = QColor(223, 120, 98);
    uint8_t lipstickStatus = StatusOff;
    int lensIntensity = 50;
    QString lensTemplate;
    uint8_t lensStatus = StatusOff;
    int eyeColorIntensity = 0;
    QColor eyeColor = QColor(29, 119, 149);
    QString eyeColorTemplate;
    uint8_t eyeColorStatus = StatusOff;
    int lashIntensity = 50;
    QColor lashColor = QColor(74, 57, 48);
    QString lowerLashTemplate;
    QString upperLashTemplate;
    uint8_t lashStatus = StatusOff;
    int eyelineIntensity = 50;
    QColor eyelineColor = QColor(41, 34, 30);
    QString lowerEyelineTemplate;
    QString upperEyelineTemplate;
    uint8_t eyelineStatus = StatusOff;
    int eyeShadowIntensity = 50;
    int glitterIntensity = 0;
    QList<QColor> eyeShadowColors;
    QString eyeShadowTemplate;
    uint8_t eyeShadowStatus = StatusOff;
};

// Up to four colours as words 0x00BBGGRR (red | green << 8 | blue << 16)
// and their number; unused words are 0.
struct PXColorArray
{
    int32_t colors[4];
    int64_t count;
};
PXColorArray colorList2ColorArray(const QList<QColor>& list);

// The folder of makeup templates outside the compiled-in resources: the
// "makeup-templates" folder of the application's data location. Empty when
// the platform has no such location.
QString makeupTemplateFolder();

// Whether `path` names a makeup template the application may read: a
// resource path under ":/" or an absolute path inside makeupTemplateFolder()
// (links resolved). An empty path (no template) is allowed.
bool isMakeupTemplatePath(const QString& path);

// Largest template file loadMakeupTemplate reads.
constexpr qint64 kMakeupTemplateMaxBytes = 8 * 1024 * 1024;

// All bytes of a template file; empty when the path is refused by
// isMakeupTemplatePath, the file cannot be read or it is over
// kMakeupTemplateMaxBytes.
QByteArray loadMakeupTemplate(const QString& path);

// Same size and the same colour at every place; two empty lists are equal.
bool operator==(QList<QColor>& a, QList<QColor>& b);

// The record's stream form (Qt's encodings: bool one byte, ints qint32,
// statuses qint8, colour lists a qint32 count and the colours). Reading
// refuses, with ReadCorruptData and the record unchanged, a colour list of
// more than four entries (before allocating) and a template path that
// isMakeupTemplatePath refuses; a short stream leaves the record unchanged.
QDataStream& operator<<(QDataStream& stream, const PXFaceSalonParameters& p);
QDataStream& operator>>(QDataStream& stream, PXFaceSalonParameters& p);
