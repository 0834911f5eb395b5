#include "face/salon/PXFaceSalonEngine.h"

#include <QMutexLocker>

#include <algorithm>
#include <cmath>

#include "face/salon/FSProcess.h"
#include "face/salon/PXFaceSalonBlock.h"

namespace {

// Tracked landmarks, the face mask made by the skin extractor, still image.
constexpr uint32_t kStillImageFlags = FS_FLAG_FACE_MATTE;

// src into dst when the two agree in format and size; nothing otherwise.
void copyFrame(const __tag_IMG_OFFSCREEN* src, __tag_IMG_OFFSCREEN* dst)
{
    if (src == nullptr || dst == nullptr || src->format != dst->format || src->width != dst->width ||
        src->height != dst->height)
        return;
    FSCopyFrame(src, dst);
}

} // namespace

PXFaceSalonEngine::PXFaceSalonEngine(std::vector<std::shared_ptr<PXFace>> faces)
{
    FSHandle* handle = nullptr;
    if (FS_Create(nullptr, nullptr, &handle) == 0) {
        m_handle = handle;
    } else {
        // A handle that could not be finished is no handle: every call that
        // needs one answers without it.
        FS_Release(handle);
    }

    // The face list has room for 32 faces; the rest of a longer list is
    // left out.
    const std::size_t count = std::min<std::size_t>(faces.size(), kFSMaxFaces);
    m_faceList.count = int64_t(count);
    m_records.resize(count);
    m_pointBuffers.resize(count);
    m_pointSets.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const PXFace* face = faces[i].get();
        const QRect rect = face ? face->rect : QRect();
        m_faceList.rects[i] = FRRect{rect.left(), rect.top(), rect.right(), rect.bottom()};
        m_faceList.orientation[i] = face ? int64_t(std::trunc(face->angle)) : 0;
        m_pointBuffers[i].fill(__tag_point{0, 0});
        m_pointSets[i] = FRPointSet{m_pointBuffers[i].data(), kFSLandmarkCount};
    }
    // Landmarks that the landmark network fitted to every face are handed
    // to the face update as supplied points; otherwise the face salon
    // tracks its own.
    m_suppliedLandmarks = count > 0 && std::all_of(faces.begin(), faces.begin() + std::ptrdiff_t(count),
                                                   [](const std::shared_ptr<PXFace>& f) { return f && f->landmarksFitted; });
    if (m_suppliedLandmarks) {
        for (std::size_t i = 0; i < count; ++i)
            std::copy(std::begin(faces[i]->landmarks), std::end(faces[i]->landmarks), m_pointBuffers[i].begin());
    }
    m_givenPoints = m_pointBuffers;
}

PXFaceSalonEngine::~PXFaceSalonEngine()
{
    QMutexLocker render(&m_renderLock);
    QMutexLocker records(&m_recordsLock);
    FS_Release(m_handle);
    m_handle = nullptr;
}

long PXFaceSalonEngine::resetEngine(__tag_IMG_OFFSCREEN* frame)
{
    QMutexLocker render(&m_renderLock);
    if (m_faceList.count == 0)
        return 0;
    if (m_handle == nullptr)
        return FS_ERR_MEMORY;
    const int64_t code = m_suppliedLandmarks
                             ? updateFromPointSets(frame)
                             : FS_UpdateFaceInfo(m_handle, frame, &m_faceList, nullptr, nullptr, nullptr, kStillImageFlags);
    if (code != 0)
        return long(code);
    QMutexLocker records(&m_recordsLock);
    for (int64_t i = 0; i < m_faceList.count; ++i) {
        __tag_point points[kFSLandmarkCount] = {};
        int64_t n = 0;
        FS_GetFeaturePoints(m_handle, i, points, &n, nullptr);
        n = std::clamp<int64_t>(n, 0, kFSLandmarkCount);
        std::copy(points, points + n, m_pointBuffers[std::size_t(i)].begin());
        m_pointSets[std::size_t(i)].count = n;
    }
    return 0;
}

long PXFaceSalonEngine::updateEngine(__tag_IMG_OFFSCREEN* frame)
{
    QMutexLocker render(&m_renderLock);
    if (m_faceList.count == 0 || m_handle == nullptr)
        return 2;
    return long(updateFromPointSets(frame));
}

int64_t PXFaceSalonEngine::updateFromPointSets(__tag_IMG_OFFSCREEN* frame)
{
    // The point sets are copied so that the update reads a stable list while
    // the records lock is free again.
    std::vector<std::array<__tag_point, kFSLandmarkCount>> buffers;
    std::vector<FRPointSet> sets;
    {
        QMutexLocker records(&m_recordsLock);
        buffers = m_givenPoints;
        sets = m_pointSets;
    }
    for (std::size_t i = 0; i < sets.size(); ++i)
        sets[i].points = buffers[i].data();
    return FS_UpdateFaceInfo(m_handle, frame, &m_faceList, sets.data(), nullptr, nullptr, kStillImageFlags);
}

void PXFaceSalonEngine::setEngineParam(const PXFaceSalonParameters* parameters, int face)
{
    QMutexLocker records(&m_recordsLock);
    if (parameters == nullptr || face < 0 || face >= int(m_records.size()))
        return;
    m_records[std::size_t(face)] = *parameters;
}

long PXFaceSalonEngine::runEngine(__tag_IMG_OFFSCREEN* src, __tag_IMG_OFFSCREEN* dst)
{
    if (m_faceList.count == 0)
        return 0;
    QMutexLocker render(&m_renderLock);
    if (m_handle == nullptr) {
        // Nothing can be retouched, but the destination still shows the
        // photo rather than what it held before.
        copyFrame(src, dst);
        return FS_ERR_MEMORY;
    }
    std::vector<PXFaceSalonParameters> records;
    {
        QMutexLocker locker(&m_recordsLock);
        records = m_records;
    }
    // Zeroed blocks: a status byte of 0 leaves the handle's status.
    std::vector<FSFaceParam> blocks(records.size(), FSFaceParam{});
    for (std::size_t i = 0; i < records.size(); ++i)
        PXFaceSalonFillBlock(m_handle, records[i], int(i), &blocks[i], loadMakeupTemplate);
    return long(FS_ProcessFace(m_handle, src, blocks.data(), nullptr, nullptr, dst, nullptr, nullptr));
}

long PXFaceSalonEngine::getFeaturePoints(int face, __tag_point* points, long* count)
{
    QMutexLocker records(&m_recordsLock);
    if (m_handle == nullptr || face < 0 || face >= int(m_pointSets.size()))
        return 0;
    const FRPointSet& set = m_pointSets[std::size_t(face)];
    const int64_t n = std::clamp<int64_t>(set.count, 0, kFSLandmarkCount);
    if (points != nullptr)
        std::copy(set.points, set.points + n, points);
    if (count != nullptr)
        *count = long(n);
    return 0;
}

long PXFaceSalonEngine::setFeaturePoints(int face, __tag_point* points, long count)
{
    QMutexLocker records(&m_recordsLock);
    if (m_handle == nullptr || face < 0 || face >= int(m_pointSets.size()))
        return 0;
    // The point buffer holds one face's 95 landmarks; more are not taken.
    const int64_t n = points == nullptr ? 0 : std::clamp<int64_t>(count, 0, kFSLandmarkCount);
    std::copy(points, points + n, m_pointBuffers[std::size_t(face)].begin());
    std::copy(points, points + n, m_givenPoints[std::size_t(face)].begin());
    m_pointSets[std::size_t(face)].count = n;
    return 0;
}
