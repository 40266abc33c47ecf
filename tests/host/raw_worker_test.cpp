#include "raw_decode_channel.h"
#include "raw_worker_pool.h"

#include "support/dng_builder.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <chrono>
#include <unistd.h>
#include <vector>

namespace quilra::test {
namespace {

using namespace std::chrono_literals;

// Runs the channel against worker programs that misbehave: a shell script in place of
// the real worker hangs or dies, as LibRaw does on some damaged camera files.
class RawWorkerTest : public RawDecodeChannelTest {
protected:
    void SetUp() override
    {
        RawDecodeChannelTest::SetUp();
        realWorker = defaultRawWorkerExecutable();
        ASSERT_FALSE(realWorker.isEmpty()) << "quilra-raw-worker is not built beside the tests";
        dng = dir.write(QStringLiteral("photo.dng"), buildDng());
    }

    void TearDown() override
    {
        qunsetenv("QUILRA_RAW_WORKER_TEST_FAULT");
        setRawWorkerExecutable(realWorker);
        setRawWorkerDeadlines({});
    }

    QString script(const QString& name, const QByteArray& body)
    {
        const QString path = dir.write(name, "#!/bin/sh\n" + body + "\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    void expectDecodeFailed(const QString& path, bool fast)
    {
        const MethodResult r = call(QStringLiteral("decodeToPng"), ValueMap{{"path", path}, {"fast", fast}});
        EXPECT_EQ(r.kind(), MethodResult::Kind::Error);
        EXPECT_EQ(r.errorCode(), QStringLiteral("decode_failed"));
        EXPECT_EQ(r.errorMessage(), QStringLiteral("Could not demosaic RAW"));
    }

    TempDir dir;
    QString realWorker;
    QString dng;
};

TEST_F(RawWorkerTest, AWorkerThatHangsOrDiesGivesDecodeFailedAndIsReplaced)
{
    const struct {
        const char* what;
        QByteArray body;
    } cases[] = {
        {"loops", "while :; do :; done"},
        {"waits", "exec sleep 30"},
        {"crashes", "kill -SEGV $$"},
        {"answers nonsense", "printf 'garbage' >&3; exec sleep 30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setRawWorkerExecutable(script(QStringLiteral("worker.sh"), c.body));
        setRawWorkerDeadlines({150ms, 150ms, 150ms});
        QElapsedTimer clock;
        clock.start();
        expectDecodeFailed(dng, false);
        EXPECT_TRUE(readExif(dng).isEmpty());
        // Two calls, each ended by its deadline of CPU time or four times it of wall time.
        EXPECT_LT(clock.elapsed(), 2 * 4 * 150 + 2000);

        setRawWorkerExecutable(realWorker);
        setRawWorkerDeadlines({});
        EXPECT_EQ(decode(ValueMap{{"path", dng}, {"fast", false}}).size(), QSize(320, 240));
    }
}

// The pids of this process's live worker processes.
std::vector<pid_t> workerProcesses()
{
    std::vector<pid_t> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const pid_t pid = pid_t(entry.toInt(&numeric));
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!numeric || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const bool worker = line.mid(line.indexOf('(') + 1).startsWith("quilra-raw-w");
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (worker && fields.size() > 1 && fields[1].toInt() == ::getpid())
            children.push_back(pid);
    }
    return children;
}

TEST_F(RawWorkerTest, TheRealWorkerStuckInADecodeIsKilledAndReplaced)
{
    const struct {
        const char* what;
        const char* fault;
        bool fast;
    } cases[] = {{"computes for ever", "loop", false}, {"waits for ever", "sleep", true}, {"crashes", "abort", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setRawWorkerExecutable(realWorker); // idle workers stop; new ones see the fault
        EXPECT_EQ(workerProcesses(), std::vector<pid_t>());
        qputenv("QUILRA_RAW_WORKER_TEST_FAULT", c.fault);
        setRawWorkerDeadlines({150ms, 150ms, 5s});
        // A file of its own: a fast attempt stopped while computing (the worker's start
        // counts) keeps the full attempt of that file from running again.
        const QString stuck = dir.write(QStringLiteral("stuck-%1.dng").arg(QLatin1String(c.fault)), buildDng());
        QElapsedTimer clock;
        clock.start();
        expectDecodeFailed(stuck, c.fast);
        EXPECT_LT(clock.elapsed(), 4 * 150 + 4000);
        // The stuck worker was killed and reaped, not left running.
        EXPECT_EQ(workerProcesses(), std::vector<pid_t>());
        qunsetenv("QUILRA_RAW_WORKER_TEST_FAULT");
        setRawWorkerDeadlines({});
        EXPECT_EQ(decode(ValueMap{{"path", dng}, {"fast", false}}).size(), QSize(320, 240));
    }
}

TEST_F(RawWorkerTest, AFullAttemptAfterAFailedFastOneOfTheSameFileRunsNoDecoderAgain)
{
    // A TIFF header over garbage: LibRaw refuses it and no image decoder reads it.
    const QByteArray damagedTiff = QByteArray("II*\0\x08\0\0\0", 8) + QByteArray(4096, '\xA5');
    const struct {
        const char* what;
        const char* fault; // of the fast attempt's worker
        std::chrono::milliseconds fastDeadline;
    } cases[] = {{"no decoder takes the file", "", 10s}, {"a decoder computes past the deadline", "loop", 500ms}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.write(QStringLiteral("damaged-%1.tif").arg(QLatin1String(c.fault)), damagedTiff);
        setRawWorkerExecutable(realWorker); // idle workers stop; new ones see the fault
        qputenv("QUILRA_RAW_WORKER_TEST_FAULT", c.fault);
        setRawWorkerDeadlines({30s, c.fastDeadline, 5s});
        expectDecodeFailed(path, true);

        // Were the full attempt to run a decoder, its worker would now compute for its 30 s.
        setRawWorkerExecutable(realWorker);
        qputenv("QUILRA_RAW_WORKER_TEST_FAULT", "loop");
        QElapsedTimer clock;
        clock.start();
        expectDecodeFailed(path, false);
        EXPECT_LT(clock.elapsed(), 3000);
        qunsetenv("QUILRA_RAW_WORKER_TEST_FAULT");
        setRawWorkerDeadlines({});
    }
}

TEST_F(RawWorkerTest, AFailedFastAttemptLeavesTheFullAttemptOfAnotherSizeOrAChangedFile)
{
    const QString path = dir.write(QStringLiteral("photo.tif"), QByteArray("II*\0\x08\0\0\0", 8) + QByteArray(64, 'x'));
    expectDecodeFailed(path, true);
    // Another size is another rendering: it is tried.
    setRawWorkerExecutable(realWorker);
    qputenv("QUILRA_RAW_WORKER_TEST_FAULT", "loop");
    setRawWorkerDeadlines({150ms, 150ms, 5s});
    QElapsedTimer clock;
    clock.start();
    const MethodResult other = call(QStringLiteral("decodeToPng"), ValueMap{{"path", path}, {"maxEdge", 700}, {"fast", false}});
    EXPECT_EQ(other.errorCode(), QStringLiteral("decode_failed"));
    EXPECT_GE(clock.elapsed(), 100) << "the full attempt at another size ran its decoders";
    qunsetenv("QUILRA_RAW_WORKER_TEST_FAULT");
    setRawWorkerExecutable(realWorker);
    setRawWorkerDeadlines({});

    // The same path with new contents is another file.
    QFile::remove(path);
    const QString again = dir.write(QStringLiteral("photo.tif"), buildDng());
    ASSERT_EQ(again, path);
    EXPECT_EQ(decode(ValueMap{{"path", path}, {"fast", false}}).size(), QSize(320, 240));
}

TEST_F(RawWorkerTest, AMissingWorkerProgramGivesDecodeFailed)
{
    setRawWorkerExecutable(dir.file(QStringLiteral("no-such-worker")));
    expectDecodeFailed(dng, true);
    EXPECT_TRUE(readExif(dng).isEmpty());
}

TEST_F(RawWorkerTest, ExifReadsDoNotWaitBehindDecodes)
{
    // Every decode worker hangs; EXIF reads have workers of their own.
    setRawWorkerDeadlines({300ms, 300ms, 5s});
    rawDecodeWorkers().setExecutable(script(QStringLiteral("hang.sh"), "exec sleep 30"));
    std::vector<QCoro::Task<MethodResult>> decodes;
    const int busy = std::max(1, QThread::idealThreadCount());
    for (int i = 0; i < busy; ++i) {
        decodes.push_back(messenger.invoke(QString::fromLatin1(RawImageDecoder::channelName),
                                           MethodCall{QStringLiteral("decodeToPng"), ValueMap{{"path", dng}}}));
    }
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(readExif(dng).value(QStringLiteral("Image Model")), QStringLiteral("Test Camera Q1"));
    EXPECT_LT(clock.elapsed(), 2000);
    for (auto& d : decodes)
        EXPECT_EQ(await(std::move(d)).errorCode(), QStringLiteral("decode_failed"));
}

} // namespace
} // namespace quilra::test
