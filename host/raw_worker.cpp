#include "raw_worker.h"

#include "raw_image_decoder.h"
#include "raw_worker_protocol.h"

#include <QByteArray>

#include <csignal>
#include <cstdlib>
#include <malloc.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace quilra {

namespace {

// Tests make a real worker misbehave as a damaged camera file makes LibRaw misbehave:
// QUILRA_RAW_WORKER_TEST_FAULT=loop (computes for ever), sleep (waits for ever) or abort
// (crashes) applies to every decode request the worker gets.
void simulateFaultForTests()
{
    static const QByteArray fault = qgetenv("QUILRA_RAW_WORKER_TEST_FAULT");
    if (fault == "loop") {
        for (volatile unsigned long spin = 0;; spin = spin + 1) {
        }
    }
    if (fault == "sleep") {
        for (;;)
            ::pause();
    }
    if (fault == "abort") {
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        std::abort();
    }
}

} // namespace

int runRawWorker(int fd)
{
    // A worker never outlives its host, even when the host is killed.
    const pid_t host = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != host)
        return 0;
    for (;;) {
        const std::optional<QByteArray> frame = rawworker::readFrame(fd, std::nullopt);
        if (!frame)
            return 0; // the host closed the socket
        const std::optional<rawworker::Request> request = rawworker::decodeRequest(*frame);
        if (!request)
            return 1;
        QByteArray answer;
        if (request->kind == rawworker::RequestKind::decodeToPng) {
            std::optional<QByteArray> png;
            simulateFaultForTests();
            try {
                png = RawImageDecoder::decodeToPng(request->path, request->maxEdge, request->fast);
            } catch (...) {
                // Whatever went wrong (no decoder took the file, memory ran out), no image came.
            }
            answer = rawworker::encodeDecodeAnswer(png);
        } else {
            QMap<QString, QString> tags;
            try {
                tags = RawImageDecoder::readExifTags(request->path);
            } catch (...) {
                tags.clear();
            }
            answer = rawworker::encodeExifAnswer(tags);
        }
        if (!rawworker::writeFrame(fd, answer))
            return 0;
        // A full decode's buffers go back to the system while the worker waits.
        ::malloc_trim(0);
    }
}

} // namespace quilra
