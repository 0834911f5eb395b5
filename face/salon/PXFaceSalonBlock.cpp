/*
 * Fills one face's parameter block in two passes. The first switches on the selected makeup kinds
 * that have template files and parses those files into the block; the second writes the record's
 * statuses, levels and colours over the result. Swapping the passes would let a template undo the
 * user's settings. Fields that the second pass does not write keep what the template or the caller
 * put there.
 */
#include "face/salon/PXFaceSalonBlock.h"

#include "face/salon/FSHandle.h"
#include "face/salon/FSTemplateFile.h"

namespace {

template <typename Record>
void setStatus(Record& record, uint8_t status, int face)
{
    FS_Set_Status(record.status, status, face);
}

// The status has a byte per face but the level is a single value, so one block can hold the levels
// of only one face.
template <typename Record>
void setLevel(Record& record, uint8_t status, int level, int face)
{
    setStatus(record, status, face);
    record.level = int64_t(level);
}

// One colour as the face salon layer takes it (0x00BBGGRR).
int32_t colourWord(const QColor& colour)
{
    return colorList2ColorArray(QList<QColor>{colour}).colors[0];
}

// Up to four colours with their count, each drawn at the same intensity.
template <typename Record>
void setColours(Record& record, const QList<QColor>& colours, int intensity)
{
    // All four slots are written, so no colour from a template survives behind a shorter list. Two
    // colours at intensity 60 give intensities 60, 60, 0, 0 and both counts 2.
    const PXColorArray array = colorList2ColorArray(colours);
    for (int k = 0; k < 4; ++k) {
        record.colour[k] = array.colors[k];
        record.intensity[k] = k < array.count ? int64_t(intensity) : 0;
    }
    record.colourCount = array.count;
    record.intensityCount = array.count;
}

} // namespace

void PXFaceSalonFillBlock(FSHandle* handle, const PXFaceSalonParameters& r, int face, FSFaceParam* block,
                          const PXTemplateReader& readTemplate)
{
    // The face number indexes status arrays of kFSMaxFaces bytes, so it is checked before the
    // first write.
    if (block == nullptr || face < 0 || face >= kFSMaxFaces)
        return;
    using P = PXFaceSalonParameters;

    // The templates of the makeup kinds switched on, parsed into the block
    // (their models go into the handle's slots). A file that cannot be read
    // gives no bytes and changes nothing; the effect then reports its
    // missing model when it runs.
    const auto parse = [&](const QString& path) {
        // Calling an empty std::function would throw; without a reader the record's own values are
        // still filled in.
        if (!readTemplate)
            return;
        // The local array keeps the bytes alive while the parser reads them through a raw pointer.
        const QByteArray bytes = readTemplate(path);
        FS_LoadParamFromConfig(handle, block, reinterpret_cast<const uint8_t*>(bytes.constData()),
                               int64_t(bytes.size()));
    };
    // Only StatusOn loads a template. Another status value skips the file but is still written to
    // the block further down.
    if (r.blushStatus == P::StatusOn) {
        setStatus(block->blush, FS_STATUS_ON, face);
        parse(r.blushTemplate);
    }
    if (r.lensStatus == P::StatusOn) {
        setStatus(block->lens, FS_STATUS_ON, face);
        parse(r.lensTemplate);
    }
    if (r.eyeColorStatus == P::StatusOn) {
        setStatus(block->iris, FS_STATUS_ON, face);
        parse(r.eyeColorTemplate);
    }
    // One status drives both lids, and each lid has its own file; the lower one is parsed second
    // into the same block.
    if (r.lashStatus == P::StatusOn) {
        setStatus(block->upperEyeLash, FS_STATUS_ON, face);
        setStatus(block->lowerEyeLash, FS_STATUS_ON, face);
        parse(r.upperLashTemplate);
        parse(r.lowerLashTemplate);
    }
    if (r.eyelineStatus == P::StatusOn) {
        setStatus(block->upperEyeLine, FS_STATUS_ON, face);
        setStatus(block->lowerEyeLine, FS_STATUS_ON, face);
        parse(r.upperEyelineTemplate);
        parse(r.lowerEyelineTemplate);
    }
    if (r.eyeShadowStatus == P::StatusOn) {
        setStatus(block->eyeShadow, FS_STATUS_ON, face);
        parse(r.eyeShadowTemplate);
    }

    // The record's own values, over what a template set.
    setLevel(block->soften, r.softenStatus, r.softenLevel, face);
    // The strength goes to whiteLevel, which setLevel does not write.
    setStatus(block->whiten, r.whitenStatus, face);
    block->whiten.whiteLevel = int64_t(r.whitenLevel);
    setLevel(block->shineRemoval, r.antishineStatus, r.antishineLevel, face);
    block->shineRemoval.area = int64_t(r.antishineArea);
    setStatus(block->foundation, r.foundationStatus, face);
    block->foundation.level = int64_t(r.foundationLevel);
    block->foundation.colour = colourWord(r.foundationColor);
    setLevel(block->mend, r.mendStatus, r.mendLevel, face);
    setLevel(block->bronzer, r.bronzerStatus, r.bronzerLevel, face);
    setLevel(block->eyeBrightening, r.eyeBrightenStatus, r.eyeBrightenLevel, face);
    setLevel(block->teethWhitening, r.teethStatus, r.teethLevel, face);
    setLevel(block->reshape1, r.reshape1Status, r.reshape1Level, face);
    setLevel(block->reshape2, r.reshape2Status, r.reshape2Level, face);
    setLevel(block->reshape4, r.reshape4Status, r.reshape4Level, face);
    setLevel(block->reshape5, r.reshape5Status, r.reshape5Level, face);
    setLevel(block->reshape3, r.reshape3Status, r.reshape3Level, face);
    // The record holds a plain yes or no here, so it is translated to a status value and has no
    // level.
    setStatus(block->deblemish, r.deblemish ? FS_STATUS_ON : FS_STATUS_OFF, face);
    setLevel(block->dePouch, r.depouchStatus, r.depouchLevel, face);

    // Written again because the template may have changed the status, and because a kind that is
    // off gets its status only here.
    setStatus(block->blush, r.blushStatus, face);
    setColours(block->blush, r.blushColors, r.blushIntensity);

    // No template is read for lipstick in this function, so these values come from the record
    // alone.
    setStatus(block->lipstick, r.lipstickStatus, face);
    block->lipstick.intensity = int64_t(r.lipstickIntensity);
    block->lipstick.glossIntensity = int64_t(r.glossIntensity);
    block->lipstick.colour = colourWord(r.lipstickColor);

    // Only status and intensity are overridden; the rest of the lens record stays as its template
    // left it.
    setStatus(block->lens, r.lensStatus, face);
    block->lens.intensity = int64_t(r.lensIntensity);

    setStatus(block->iris, r.eyeColorStatus, face);
    block->iris.intensity = int64_t(r.eyeColorIntensity);
    block->iris.colour = colourWord(r.eyeColor);

    setStatus(block->upperEyeLash, r.lashStatus, face);
    setStatus(block->lowerEyeLash, r.lashStatus, face);
    block->upperEyeLash.intensity = int64_t(r.lashIntensity);
    block->upperEyeLash.colour = colourWord(r.lashColor);

    setStatus(block->upperEyeLine, r.eyelineStatus, face);
    setStatus(block->lowerEyeLine, r.eyelineStatus, face);
    block->upperEyeLine.intensity = int64_t(r.eyelineIntensity);
    block->upperEyeLine.colour = colourWord(r.eyelineColor);

    setStatus(block->eyeShadow, r.eyeShadowStatus, face);
    // The record's list replaces the template's colours completely; a count of 0 leaves all four
    // intensities at 0.
    setColours(block->eyeShadow, r.eyeShadowColors, r.eyeShadowIntensity);
    block->eyeShadow.glitterIntensity = int64_t(r.glitterIntensity);
}
