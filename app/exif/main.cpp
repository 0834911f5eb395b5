// pictavo-exif <photo>: prints the photo's EXIF tags as one JSON object of
// strings on standard output. Exit status 0 when read (the object may be
// empty), 1 when the parser gave up, 2 when the file is not a still image
// (nothing printed), 64 for a wrong command line.
//
// The application runs it as a child process under limits of time and
// memory (app/PXExifReader), so a parser that runs away on a hostile file
// only ever takes this process down.
#include "app/exif/PXExifTags.h"

#include <QMap>
#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: pictavo-exif <photo>\n", stderr);
        return 64;
    }
    QMap<QString, QString> tags;
    const PXExifTags::Outcome outcome = PXExifTags::read(QString::fromLocal8Bit(argv[1]), &tags);
    if (outcome == PXExifTags::Read) {
        const QByteArray text = PXExifTags::encode(tags);
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        std::fputc('\n', stdout);
    }
    return std::fflush(stdout) == 0 ? int(outcome) : int(PXExifTags::Failed);
}
