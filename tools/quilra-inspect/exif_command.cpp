// quilra-inspect exif FILE...: the whole tag map of each file, then the caption fields
// that the EXIF reader makes of it (without a host: files only the host reads show none).

#include "command.h"

#include "data/exif_reader.h"
#include "domain/exif_field.h"
#include "platform/exif/exif_parser.h"
#include "platform/fs/file_read.h"
#include "tool_support/blocking_wait.h"

#include <cstdio>
#include <exception>

namespace quilra::inspect {

namespace {

// Tabs and line breaks inside a text would break the line format.
QByteArray oneLine(QString text)
{
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    text.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return text.toUtf8();
}

int runExif(const QStringList& files)
{
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: quilra-inspect exif FILE...\n");
        return 2;
    }
    int status = 0;
    const ExifReader reader;
    for (const QString& path : files) {
        std::printf("# %s\n", path.toUtf8().constData());
        try {
            RandomAccessFile file(path);
            FileExifSource source(file, file.size());
            for (const ExifTag& tag : ExifParser::parse(source))
                std::printf("tag\t%s\t%s\n", oneLine(tag.key).constData(), oneLine(tag.printable).constData());
            const ExifData data = tools::waitRethrowing(reader.readFile(path));
            for (ExifField f : allExifFields()) {
                if (const auto& text = data.field(f))
                    std::printf("field\t%s\t%s\n", exifFieldName(f).toUtf8().constData(), oneLine(*text).constData());
            }
        } catch (const std::exception& e) {
            std::printf("error\t%s\n", oneLine(QString::fromUtf8(e.what())).constData());
            status = 1;
        }
    }
    return status;
}

const bool registered = registerInspectCommand({"exif", "FILE...", runExif});

} // namespace

} // namespace quilra::inspect
