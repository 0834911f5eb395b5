// The EXIF tags of the browser's information pane, read with Exiv2 from the
// file's bytes in memory: the still-image containers only (JPEG, PNG, TIFF,
// HEIF and the other ISO base media files, and the camera RAW formats),
// told apart here by their first bytes; then the tags the pane shows, read
// the way PXDocumentInfo::loadExifTags reads them.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>

// The library's 0.27 headers still use std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

namespace {

enum class Container { None, Jpeg, Png, Tiff, Bmff, Raw };

bool startsWith(const uint8_t* data, size_t size, const char* magic, size_t length, size_t at = 0)
{
    return size >= at + length && std::memcmp(data + at, magic, length) == 0;
}

Container containerOf(const uint8_t* data, size_t size)
{
    if (startsWith(data, size, "\xff\xd8\xff", 3))
        return Container::Jpeg;
    if (startsWith(data, size, "\x89PNG\r\n\x1a\n", 8))
        return Container::Png;
    if (startsWith(data, size, "ftyp", 4, 4))
        return Container::Bmff; // HEIC, HEIF, AVIF, CR3
    if (startsWith(data, size, "II*\0", 4) || startsWith(data, size, "MM\0*", 4))
        return Container::Tiff; // also CR2, DNG, NEF, ARW, PEF
    if (startsWith(data, size, "IIRO", 4) || startsWith(data, size, "IIRS", 4) || startsWith(data, size, "MMOR", 4)
        || startsWith(data, size, "IIU\0", 4) || startsWith(data, size, "FUJIFILM", 8)
        || startsWith(data, size, "\0MRM", 4) || startsWith(data, size, "II\x1a\0\0\0HEAPCCDR", 14))
        return Container::Raw; // ORF, RW2, RAF, MRW, CRW
    return Container::None;
}

// Distinct edges per kind of value and per directory found, so that inputs
// which reach new parts of the parser are kept in the corpus (the library
// itself is not instrumented).
volatile int g_sink;

void noteDatum(const Exiv2::Exifdatum& datum)
{
    volatile int& sink = g_sink;
    switch (datum.typeId()) {
    case Exiv2::unsignedByte: sink = 1; break;
    case Exiv2::asciiString: sink = 2; break;
    case Exiv2::unsignedShort: sink = 3; break;
    case Exiv2::unsignedLong: sink = 4; break;
    case Exiv2::unsignedRational: sink = 5; break;
    case Exiv2::signedByte: sink = 6; break;
    case Exiv2::undefined: sink = 7; break;
    case Exiv2::signedShort: sink = 8; break;
    case Exiv2::signedLong: sink = 9; break;
    case Exiv2::signedRational: sink = 10; break;
    case Exiv2::tiffFloat: sink = 11; break;
    case Exiv2::tiffDouble: sink = 12; break;
    case Exiv2::tiffIfd: sink = 13; break;
    case Exiv2::unsignedLongLong: sink = 16; break;
    case Exiv2::signedLongLong: sink = 17; break;
    case Exiv2::tiffIfd8: sink = 18; break;
    default: sink = 0; break;
    }
    // Directories in groups of eight (IFD0 and its sub-directories, the
    // Exif and GPS directories, then the makers' notes).
    switch (int(datum.ifdId()) / 8) {
    case 0: sink = 20; break;
    case 1: sink = 21; break;
    case 2: sink = 22; break;
    case 3: sink = 23; break;
    case 4: sink = 24; break;
    case 5: sink = 25; break;
    case 6: sink = 26; break;
    case 7: sink = 27; break;
    case 8: sink = 28; break;
    case 9: sink = 29; break;
    case 10: sink = 30; break;
    case 11: sink = 31; break;
    case 12: sink = 32; break;
    default: sink = 33; break;
    }
}

std::string textOf(const std::string& text)
{
    const size_t nul = text.find('\0');
    return nul == std::string::npos ? text : text.substr(0, nul);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Warnings of damaged files would flood the output.
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::enableBMFF(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (containerOf(data, size) == Container::None)
        return 0;

    static const char* const kText[] = {"Exif.Image.Make", "Exif.Image.Model", "Exif.Image.DateTime",
                                        "Exif.Photo.ISOSpeedRatings", "Exif.Photo.Flash"};
    static const char* const kRational[] = {"Exif.Photo.ExposureTime", "Exif.Photo.FNumber",
                                            "Exif.Photo.FocalLength"};
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(data, long(size));
        if (!image.get())
            return 0;
        image->readMetadata();
        Exiv2::ExifData& exif = image->exifData();
        if (exif.empty())
            return 0;
        for (const char* key : kText) {
            const auto it = exif.findKey(Exiv2::ExifKey(key));
            if (it != exif.end())
                (void)textOf(it->value().toString());
        }
        for (const char* key : kRational) {
            const auto it = exif.findKey(Exiv2::ExifKey(key));
            if (it == exif.end())
                continue;
            const Exiv2::Rational r = it->toRational(0);
            if (r.second != 0)
                (void)std::round(double(r.first) / double(r.second));
        }
        for (const Exiv2::Exifdatum& datum : exif)
            noteDatum(datum);
    } catch (const std::exception&) {
        // A damaged file: the pane keeps what was read before the error.
    }
    return 0;
}

#pragma GCC diagnostic pop
