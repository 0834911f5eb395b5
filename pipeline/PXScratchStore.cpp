/*
 * Recycles one malloc'ed block between runs: take() hands it out, and giveBack() or the last copy
 * of an adopted image returns it. The mutex guards the spare and its size together, while malloc
 * and free run outside it. PXFrozenBGRData instead shares an image's bytes by holding the QImage
 * itself.
 */
#include "pipeline/PXScratchStore.h"

#include "pipeline/PXBGRData.h"

#include <cstdlib>
#include <utility>

PXScratchStore::~PXScratchStore()
{
    std::free(m_spare);
}

uint8_t* PXScratchStore::take(std::size_t bytes)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only an exact size match is reused; a spare of another size stays kept, and fresh memory
        // is allocated.
        if (m_spare && m_spareBytes == bytes)
            return std::exchange(m_spare, nullptr);
    }
    return static_cast<uint8_t*>(std::malloc(bytes ? bytes : 1));
}

void PXScratchStore::giveBack(uint8_t* data, std::size_t bytes)
{
    if (!data)
        return;
    uint8_t* dropped = data;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_spare) {
            m_spare = data;
            m_spareBytes = bytes;
            dropped = nullptr;
        }
    }
    std::free(dropped);
}

void PXScratchStore::clear()
{
    uint8_t* spare;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        spare = std::exchange(m_spare, nullptr);
        m_spareBytes = 0;
    }
    std::free(spare);
}

const uint8_t* PXScratchStore::spare() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_spare;
}

namespace {

struct Loan
{
    std::weak_ptr<PXScratchStore> store;
    uint8_t* data;
    std::size_t bytes;
};

void endLoan(void* info)
{
    std::unique_ptr<Loan> loan(static_cast<Loan*>(info));
    // lock() keeps the store alive during giveBack(); once the store is gone, the bytes are freed
    // directly.
    if (auto store = loan->store.lock())
        store->giveBack(loan->data, loan->bytes);
    else
        std::free(loan->data);
}

} // namespace

QImage PXScratchStore::adopt(PXBGRData* buffer)
{
    if (!buffer || !buffer->data)
        return QImage();
    auto* loan = new Loan{weak_from_this(), buffer->data, buffer->byteCount()};
    QImage image(buffer->data, buffer->width, buffer->height, buffer->stride, QImage::Format_BGR888, endLoan, loan);
    if (image.isNull()) {
        delete loan;
        return image;
    }
    // Ownership has moved to the loan, so the buffer must forget the bytes or they could be freed
    // twice.
    buffer->data = nullptr;
    return image;
}

PXFrozenBGRData::PXFrozenBGRData(QImage image)
    : m_image(std::move(image))
{
    // constBits() never detaches: the bytes are the image's own.
    data = const_cast<uint8_t*>(m_image.constBits());
    width = m_image.width();
    height = m_image.height();
    stride = int(m_image.bytesPerLine());
}

PXFrozenBGRData::~PXFrozenBGRData()
{
    data = nullptr; // the image's, freed with its last copy
}
