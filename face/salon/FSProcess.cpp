#include "face/salon/FSProcess.h"

int64_t FSCopyFrame(const __tag_IMG_OFFSCREEN* src, __tag_IMG_OFFSCREEN* dst)
{
    return (src == nullptr || dst == nullptr) ? FS_ERR_ARG : FS_ERR_FORMAT;
}

int64_t FS_ProcessFace(FSHandle* h, const __tag_IMG_OFFSCREEN* src, const FSFaceParam*, const FSFaceInfo*,
                       const int64_t*, __tag_IMG_OFFSCREEN* dst, FSProgressFn, void*)
{
    if (h == nullptr || src == nullptr || dst == nullptr)
        return FS_ERR_ARG;
    return FSCopyFrame(src, dst);
}
