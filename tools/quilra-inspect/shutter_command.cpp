// quilra-inspect shutter FILE...: the shutter count that the shutter-count screen would
// show for each file, where it came from and the note (without a host: files only).

#include "command.h"

#include "data/shutter_count_reader.h"
#include "tool_support/blocking_wait.h"

#include <cstdio>
#include <exception>

namespace quilra::inspect {

namespace {

int runShutter(const QStringList& files)
{
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: quilra-inspect shutter FILE...\n");
        return 2;
    }
    int status = 0;
    const ShutterCountReader reader;
    for (const QString& path : files) {
        std::printf("# %s\n", path.toUtf8().constData());
        ShutterCountResult r;
        try {
            r = tools::waitRethrowing(reader.readPath(path));
        } catch (const std::exception& e) {
            std::printf("error\t%s\n", e.what());
            status = 1;
            continue;
        } catch (...) {
            std::printf("error\tunknown error\n");
            status = 1;
            continue;
        }
        const QByteArray count = r.count ? QByteArray::number(qlonglong(*r.count)) : QByteArray("-");
        const QByteArray source = r.source ? r.source->toUtf8() : QByteArray("-");
        std::printf("shutter\t%s\t%s\t%s\n", count.constData(), source.constData(), r.note.toUtf8().constData());
    }
    return status;
}

const bool registered = registerInspectCommand({"shutter", "FILE...", runShutter});

} // namespace

} // namespace quilra::inspect
