#pragma once

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "pipeline/PXBGRData.h"

// Whole-image working memory that a document keeps from one run to the
// next: a run takes its scratch storage here, and the storage comes back
// when the run is done with it — at once for a failed run, or when the
// last copy of the result image that adopted it goes. At most one spare is
// kept, so that a run at camera resolution does not fault in tens of
// megabytes of fresh pages each time. Storage comes back only once nothing
// shows it any more, so a new run never writes over pixels a result still
// holds. Thread-safe.
class PXScratchStore : public std::enable_shared_from_this<PXScratchStore>
{
public:
    ~PXScratchStore();

    // `bytes` bytes (the spare when it has that size), contents undefined;
    // null when memory is short.
    uint8_t* take(std::size_t bytes);
    // Keeps `data` (`bytes` long, from take() or malloc) as the spare, or
    // frees it.
    void giveBack(uint8_t* data, std::size_t bytes);
    // Frees the spare.
    void clear();

    // A BGR image over `buffer`'s bytes (height x stride, from take()) that
    // gives them back here when its last copy goes, even after the store's
    // owner is gone; buffer->data becomes null.
    QImage adopt(PXBGRData* buffer);

    // For tests: the spare's address, or null.
    const uint8_t* spare() const;

private:
    mutable std::mutex m_mutex;
    uint8_t* m_spare = nullptr;
    std::size_t m_spareBytes = 0;
};

// A BGR buffer over the bytes of a QImage that nobody writes again (a
// document's result image or its opened photo): it keeps the image alive
// and never frees the bytes itself. readOnlyCopy() shares them; clone()
// still copies, for a reader that means to write.
class PXFrozenBGRData : public PXBGRData
{
public:
    // `image` is a packed 24-bit BGR image; its bytes are only read.
    explicit PXFrozenBGRData(QImage image);
    ~PXFrozenBGRData() override;
    PXBGRData* readOnlyCopy() const override { return new PXFrozenBGRData(m_image); }

private:
    QImage m_image;
};
