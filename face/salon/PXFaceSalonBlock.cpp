#include "face/salon/PXFaceSalonBlock.h"

#include "face/salon/FSHandle.h"
#include "face/salon/FSTemplateFile.h"

namespace {

// Byte `face` of a record's status array.
template <typename Record>
void setStatus(Record& record, uint8_t status, int face)
{
    FS_Set_Status(record.status, status, face);
}

template <typename Record>
void setLevel(Record& record, uint8_t status, int level, int face)
{
    setStatus(record, status, face);
    record.level = int64_t(level);
}

} // namespace

int32_t PXFaceSalonColorWord(int red, int green, int blue)
{
    return int32_t(uint32_t(red & 0xFF) | uint32_t(green & 0xFF) << 8 | uint32_t(blue & 0xFF) << 16);
}

void PXFaceSalonFillBlock(FSHandle* handle, const PXFaceSalonParameters& r, int face, FSFaceParam* block,
                          const PXTemplateReader& readTemplate)
{
    if (block == nullptr || face < 0 || face >= kFSMaxFaces)
        return;
    (void)handle;
    (void)readTemplate;

    // The skin features and the reshaping kinds: the record's values.
    setLevel(block->soften, r.softenStatus, r.softenLevel, face);
    setStatus(block->whiten, r.whitenStatus, face);
    block->whiten.whiteLevel = int64_t(r.whitenLevel);
    setLevel(block->shineRemoval, r.antishineStatus, r.antishineLevel, face);
    block->shineRemoval.area = int64_t(r.antishineArea);
    setStatus(block->foundation, r.foundationStatus, face);
    block->foundation.level = int64_t(r.foundationLevel);
    setStatus(block->deblemish, r.deblemish ? FS_STATUS_ON : FS_STATUS_OFF, face);
    setLevel(block->dePouch, r.depouchStatus, r.depouchLevel, face);
}
