#include "face/salon/PXFaceSalonEngine.h"

#include "imaging/PXErrors.h"

PXFaceSalonEngine::PXFaceSalonEngine(std::vector<std::shared_ptr<PXFace>> faces)
{
    for (const std::shared_ptr<PXFace>& face : faces) {
        if (!face)
            continue;
        Slot slot;
        slot.rect = face->rect;
        slot.orientation = int(face->angle); // truncated toward zero
        slot.landmarks.assign(PXFace::kPointCount, __tag_point{0, 0});
        m_slots.push_back(std::move(slot));
    }
}

PXFaceSalonEngine::~PXFaceSalonEngine()
{
    QMutexLocker locker(&m_lock);
    m_slots.clear();
}

long PXFaceSalonEngine::resetEngine(__tag_IMG_OFFSCREEN* frame)
{
    Q_UNUSED(frame);
    QMutexLocker locker(&m_lock);
    // Without the landmark tracker the previous landmarks stay.
    return 0;
}

void PXFaceSalonEngine::setEngineParam(const PXFaceSalonParameters* parameters, int index)
{
    QMutexLocker locker(&m_lock);
    if (!parameters || index < 0 || index >= int(m_slots.size()))
        return;
    m_slots[size_t(index)].parameters = *parameters;
}

long PXFaceSalonEngine::runEngine(__tag_IMG_OFFSCREEN* source, __tag_IMG_OFFSCREEN* destination)
{
    Q_UNUSED(source);
    Q_UNUSED(destination);
    QMutexLocker locker(&m_lock);
    if (m_slots.empty())
        return 0;
    return PX_ERR_UNAVAILABLE;
}

int PXFaceSalonEngine::faceCount() const
{
    QMutexLocker locker(&m_lock);
    return int(m_slots.size());
}

PXFaceSalonParameters PXFaceSalonEngine::parameters(int index) const
{
    QMutexLocker locker(&m_lock);
    if (index < 0 || index >= int(m_slots.size()))
        return PXFaceSalonParameters();
    return m_slots[size_t(index)].parameters;
}

int PXFaceSalonEngine::orientation(int index) const
{
    QMutexLocker locker(&m_lock);
    if (index < 0 || index >= int(m_slots.size()))
        return 0;
    return m_slots[size_t(index)].orientation;
}
