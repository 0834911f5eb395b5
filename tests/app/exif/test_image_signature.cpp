// Which files the metadata parser may see, by their first bytes: still-image
// containers only, and ISO base media files only with a sound ftyp box that
// names a still-image brand.
#include "app/exif/PXImageSignature.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace {

QByteArray bytes(const std::string& s)
{
    // The length comes from s and not from a terminator, so NUL bytes held in s are kept.
    return QByteArray(s.data(), int(s.size()));
}

QByteArray bigEndian(uint32_t v)
{
    // Highest byte first, as ISO base media files store integers: 28 becomes 00 00 00 1C. The
    // casts keep the low eight bits of each shift.
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}

// An ftyp box of the given size field, major brand and compatible brands,
// followed by `tail` bytes of a second box.
QByteArray fileType(uint32_t size, const char* major, std::initializer_list<const char*> compatible, int tail = 64)
{
    // Size, type, major brand and minor version take 4 bytes each, so a sound box measures 16 plus
    // 4 per compatible brand: three brands give 28. The size is written as passed and never
    // checked against the brands, which lets a case state a wrong one. Brands must have four
    // characters, hence the padding in "qt  ".
    QByteArray box = bigEndian(size) + "ftyp" + QByteArray(major, 4) + bigEndian(0);
    for (const char* brand : compatible)
        box += QByteArray(brand, 4);
    return box + QByteArray(tail, '\0');
}

} // namespace

TEST(ImageSignature, StillImagesByTheirMagic)
{
    struct Case {
        const char* what;
        QByteArray head;
        bool still;
    };
    // Zeros after a short magic, so that a padded row is judged by its first bytes and not by
    // being too short.
    const QByteArray pad(64, '\0');
    const Case cases[] = {
        {"JPEG", bytes("\xFF\xD8\xFF\xE1") + pad, true},
        {"PNG", bytes("\x89PNG\r\n\x1A\n") + pad, true},
        {"TIFF little-endian (DNG, NEF, CR2, ARW)", bytes(std::string("II*\0", 4)) + pad, true},
        {"TIFF big-endian", bytes(std::string("MM\0*", 4)) + pad, true},
        {"ORF", bytes("IIRO") + pad, true},
        {"RW2", bytes(std::string("IIU\0", 4)) + pad, true},
        {"RAF", bytes("FUJIFILMCCD-RAW 0201") + pad, true},
        {"CRW", bytes(std::string("II\x1a\0\0\0HEAPCCDR", 14)) + pad, true},
        {"MRW", bytes(std::string("\0MRM", 4)) + pad, true},
        {"BMP: carries no metadata", bytes("BM") + pad, false},
        {"GIF", bytes("GIF89a") + pad, false},
        {"WebP", bytes("RIFF\x20\0\0\0WEBPVP8 ") + pad, false},
        {"AVI", bytes("RIFF\x20\0\0\0AVI LIST") + pad, false},
        {"Matroska", bytes("\x1A\x45\xDF\xA3") + pad, false},
        {"text", bytes("not a picture\n"), false},
        {"JPEG cut to two bytes", bytes("\xFF\xD8"), false},
        {"empty", QByteArray(), false},
    };
    // The second argument is the file's size; one far larger than these heads stands for a file of
    // which only the start was read.
    for (const Case& c : cases)
        EXPECT_EQ(PXImageSignature::isStillImage(c.head, 1 << 20), c.still) << c.what;
}

TEST(ImageSignature, FileTypeBoxMustBeSoundAndNameAStillBrand)
{
    struct Case {
        const char* what;
        QByteArray head;
        bool still;
    };
    // The sound rows follow 16 + 4 per brand. Of the refused ones, 0xC000001C is 28 with the two
    // top bits set, 284 exceeds the 92 bytes present, 12 cannot hold the 16 fixed bytes, and 26
    // leaves 10 bytes for brands, two and a half of them. With size 20 only "isom" lies inside the
    // box, and "heic" starts right at its end.
    const Case cases[] = {
        {"HEIC", fileType(28, "heic", {"mif1", "heic", "miaf"}), true},
        {"still brand among the compatible ones", fileType(24, "isom", {"mif1", "miaf"}), true},
        {"HEIF image collection", fileType(20, "mif1", {"heic"}), true},
        {"CR3", fileType(24, "crx ", {"crx ", "isom"}), true},
        {"no compatible brands", fileType(16, "heic", {}), true},
        {"MP4 video", fileType(24, "isom", {"isom", "mp41"}), false},
        {"QuickTime video", fileType(20, "qt  ", {"qt  "}), false},
        {"HEIF image sequence only", fileType(24, "msf1", {"msf1", "hevc"}), false},
        {"size with its two top bits flipped", fileType(0xC000001C, "heic", {"mif1", "heic", "miaf"}), false},
        {"size past the file", fileType(28 + 256, "heic", {"mif1", "heic", "miaf"}), false},
        {"size 0: to the end of the file", fileType(0, "heic", {"mif1"}), false},
        {"size 1: a 64-bit size follows", fileType(1, "heic", {"mif1"}), false},
        {"size below the box's header", fileType(12, "heic", {}), false},
        {"size cutting a brand in half", fileType(26, "heic", {"mif1", "heic", "miaf"}), false},
        {"still brand past the box's end", fileType(20, "isom", {"isom", "heic"}), false},
        {"box cut short", fileType(28, "heic", {"mif1"}).left(12), false},
    };
    // Here the head counts as the whole file, so the 64 bytes of tail set how far a size field may
    // reach before it passes the end.
    for (const Case& c : cases)
        EXPECT_EQ(PXImageSignature::isStillImage(c.head, c.head.size()), c.still) << c.what;

    // A box longer than the head that is read is not taken on trust either.
    const QByteArray longBox = fileType(PXImageSignature::kHeadSize + 16, "isom",
                                        {"isom", "mp41"}, PXImageSignature::kHeadSize);
    // longBox has 24 bytes of box data plus kHeadSize of tail, so left() yields a full head while
    // the size field points 16 bytes beyond it.
    EXPECT_FALSE(PXImageSignature::isStillImage(longBox.left(PXImageSignature::kHeadSize), 1 << 20));
}

TEST(ImageSignature, OnlyRegularFilesAreRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString jpeg = dir.filePath("photo.jpg");
    {
        // The block closes the file, which flushes the buffered bytes to disk before the signature
        // is read back by path.
        QFile f(jpeg);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\xFF\xD8\xFF\xE0");
    }
    // Four bytes are enough for a JPEG, and this success shows that the refusals below do not come
    // from the folder or the .jpg name.
    EXPECT_TRUE(PXImageSignature::isStillImageFile(jpeg));
    EXPECT_FALSE(PXImageSignature::isStillImageFile(dir.filePath("missing.jpg")));
    EXPECT_FALSE(PXImageSignature::isStillImageFile(dir.path()));
    // A pipe named like a photo: opening it would wait for a writer forever.
    const QString pipe = dir.filePath("pipe.jpg");
    // encodeName gives the path in the form the system call expects. Mode 0600 lets the owner read
    // and write, so the pipe is not refused for lack of permission.
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_FALSE(PXImageSignature::isStillImageFile(pipe));
}
