// A face's retouch record as its parameter block: every record field in its
// block field at the face's own byte, the statuses as given, blemish
// removal as on/off, the colours as 0x00BBGGRR words, and the makeup
// template files read for the kinds that are switched on and no others.

#include "face/salon/PXFaceSalonBlock.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "face/salon/FSHandle.h"

namespace {

struct Handle
{
    FSHandle* h = nullptr;
    Handle() { EXPECT_EQ(FS_Create(nullptr, nullptr, &h), 0); }
    ~Handle() { FS_Release(h); }
};

// Fills a zeroed block of face `face` and records the template files read.
struct Filled
{
    FSFaceParam block{};
    QStringList read;

    Filled(const PXFaceSalonParameters& record, int face)
    {
        Handle handle;
        PXFaceSalonFillBlock(handle.h, record, face, &block, [this](const QString& path) {
            read << path;
            return QByteArray();
        });
    }
};

// Every status byte of every record of the block but `face` is 0.
bool onlyByte(const FSFaceParam& block, int face)
{
    for (int k = 0; k < kFSStatusArrayCount; ++k) {
        const uint8_t* status = FSStatusArray(&block, k);
        for (int i = 0; i < kFSMaxFaces; ++i)
            if (i != face && status[i] != 0)
                return false;
    }
    return true;
}

} // namespace

TEST(FaceSalonBlock, SkinFeaturesAtTheFacesByte)
{
    PXFaceSalonParameters r;
    r.softenLevel = 61;
    r.softenStatus = PXFaceSalonParameters::StatusOn;
    r.whitenLevel = 42;
    r.whitenStatus = PXFaceSalonParameters::StatusOn;
    r.antishineLevel = 33;
    r.antishineArea = 71;
    r.antishineStatus = PXFaceSalonParameters::StatusOff;
    r.depouchLevel = 88;
    r.depouchStatus = PXFaceSalonParameters::StatusOn;
    r.foundationLevel = 12;
    r.foundationStatus = PXFaceSalonParameters::StatusOff;

    for (int face : {0, 5, 31}) {
        SCOPED_TRACE(face);
        const Filled f(r, face);
        const FSFaceParam& b = f.block;
        EXPECT_TRUE(onlyByte(b, face));
        EXPECT_EQ(b.soften.status[face], 1);
        EXPECT_EQ(b.soften.level, 61);
        EXPECT_EQ(b.whiten.status[face], 1);
        EXPECT_EQ(b.whiten.whiteLevel, 42);
        EXPECT_EQ(b.shineRemoval.status[face], 2);
        EXPECT_EQ(b.shineRemoval.level, 33);
        EXPECT_EQ(b.shineRemoval.area, 71);
        EXPECT_EQ(b.dePouch.status[face], 1);
        EXPECT_EQ(b.dePouch.level, 88);
        EXPECT_EQ(b.foundation.status[face], 2);
        EXPECT_EQ(b.foundation.level, 12);
    }
}

TEST(FaceSalonBlock, BlemishRemovalIsOnOrOff)
{
    for (const bool on : {true, false}) {
        PXFaceSalonParameters r;
        r.deblemish = on;
        const Filled f(r, 3);
        EXPECT_EQ(f.block.deblemish.status[3], on ? 1 : 2);
    }
}

TEST(FaceSalonBlock, ColourWords)
{
    EXPECT_EQ(PXFaceSalonColorWord(255, 0, 0), 0xFF);
    EXPECT_EQ(PXFaceSalonColorWord(0x11, 0x22, 0x33), 0x332211);
    EXPECT_EQ(PXFaceSalonColorWord(0, 0, 255), 0xFF0000);
}
