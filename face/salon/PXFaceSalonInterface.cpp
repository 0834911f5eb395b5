/*
 * Holds one registered maker behind a mutex, so registering, asking and creating may happen on
 * different threads.
 */
#include "face/salon/PXFaceSalonInterface.h"

#include <mutex>

namespace {

std::mutex& factoryLock()
{
    static std::mutex lock;
    return lock;
}

PXFaceSalonInterface::Factory& factory()
{
    static PXFaceSalonInterface::Factory maker;
    return maker;
}

} // namespace

std::unique_ptr<PXFaceSalonInterface> PXFaceSalonInterface::create(std::vector<std::shared_ptr<PXFace>> faces)
{
    Factory maker;
    {
        // The maker is copied under the lock but called after its release, so a maker that itself
        // calls isAvailable cannot deadlock.
        std::lock_guard<std::mutex> locker(factoryLock());
        maker = factory();
    }
    return maker ? maker(std::move(faces)) : nullptr;
}

bool PXFaceSalonInterface::isAvailable()
{
    std::lock_guard<std::mutex> locker(factoryLock());
    return bool(factory());
}

void PXFaceSalonInterface::setFactory(Factory maker)
{
    std::lock_guard<std::mutex> locker(factoryLock());
    factory() = std::move(maker);
}
