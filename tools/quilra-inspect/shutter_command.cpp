// quilra-inspect shutter FILE...: the shutter count that the shutter-count screen would
// show for each file, where it came from and the note (without a host: files only).

#include "command.h"

#include "data/shutter_count_reader.h"

#include <QCoro/QCoroTask>

#include <cstdio>
#include <exception>
#include <string>
#include <variant>

namespace quilra::inspect {

namespace {

using Outcome = std::variant<ShutterCountResult, std::string>;

// QCoro::waitFor never returns when the awaited task ends in an exception, so the error is
// caught inside a coroutine and handed out as a value.
QCoro::Task<Outcome> readCatching(const ShutterCountReader& reader, QString path)
{
    try {
        co_return Outcome(co_await reader.readPath(path));
    } catch (const std::exception& e) {
        co_return Outcome(std::string(e.what()));
    } catch (...) {
        co_return Outcome(std::string("unknown error"));
    }
}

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
        const Outcome outcome = QCoro::waitFor(readCatching(reader, path));
        if (const auto* error = std::get_if<std::string>(&outcome)) {
            std::printf("error\t%s\n", error->c_str());
            status = 1;
            continue;
        }
        const ShutterCountResult& r = std::get<ShutterCountResult>(outcome);
        const QByteArray count = r.count ? QByteArray::number(qlonglong(*r.count)) : QByteArray("-");
        const QByteArray source = r.source ? r.source->toUtf8() : QByteArray("-");
        std::printf("shutter\t%s\t%s\t%s\n", count.constData(), source.constData(), r.note.toUtf8().constData());
    }
    return status;
}

const bool registered = registerInspectCommand({"shutter", "FILE...", runShutter});

} // namespace

} // namespace quilra::inspect
