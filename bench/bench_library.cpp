// The library browser on a large folder: listing, the EXIF pass of the date order, re-sorting.

#include "data/exif_reader.h"
#include "data/settings_store.h"
#include "features/library/gallery_view.h"
#include "features/library/library_controller.h"
#include "support/bench_main.h"
#include "support/tiff_builder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

using namespace quilra;
using test::ByteOrder;
using test::TiffBuilder;

constexpr int jpegCount = 5000;
constexpr int rawCount = 300;
// Each RAW file's length is 25 MiB, and rawHead sizes its strip to end exactly there.
constexpr std::int64_t rawSize = 25 * 1024 * 1024;

// Bytes this process has read through read-like system calls so far.
std::int64_t bytesReadSoFar()
{
    // rchar counts every byte passed through read-like calls, including reads served from the page
    // cache. The function returns 0 if the field is absent.
    std::ifstream io("/proc/self/io");
    std::string key;
    std::int64_t value = 0;
    // Each line is a "key: value" pair, so reading a word and then an integer walks the file until
    // the stream fails at its end.
    while (io >> key >> value) {
        if (key == "rchar:")
            return value;
    }
    return 0;
}

// The day cycles through 1 to 28, the minute is i % 60 and the second is (i / 60) % 60. For
// example, i = 61 gives day 06, minute 01 and second 01.
QByteArray dateText(int i)
{
    const int day = 1 + i % 28;
    const int minute = i % 60;
    const int second = (i / 60) % 60;
    return QStringLiteral("2024:03:%1 12:%2:%3")
        .arg(day, 2, 10, QLatin1Char('0'))
        .arg(minute, 2, 10, QLatin1Char('0'))
        .arg(second, 2, 10, QLatin1Char('0'))
        .toLatin1();
}

QByteArray exifBlock(int i)
{
    // A little-endian TIFF in which IFD0 holds the Make (0x010F) and Model (0x0110) strings and
    // points with tag 0x8769 to an EXIF IFD. That EXIF IFD holds the original date (0x9003),
    // exposure time 1/250 (0x829A) and f-number 28/10 (0x829D).
    TiffBuilder b(ByteOrder::little);
    auto ifd0 = b.ifd();
    auto exif = b.ifd();
    exif->ascii(0x9003, dateText(i)).rationals(0x829A, {{1, 250}}).rationals(0x829D, {{28, 10}});
    ifd0->ascii(0x010F, "Maker").ascii(0x0110, "Model 1").child(0x8769, exif);
    return b.build(ifd0);
}

// A TIFF-structured RAW file: EXIF data up front, a sensor strip that the file's length
// covers without ever being written (the file is sparse).
QByteArray rawHead(int i)
{
    TiffBuilder b(ByteOrder::little);
    auto ifd0 = b.ifd();
    auto exif = b.ifd();
    exif->ascii(0x9003, dateText(i)).rationals(0x829A, {{1, 100}});
    // Width 6000 and height 4000 (tags 256, 257), a strip offset of 1 MiB (273) and a byte count
    // of rawSize minus 1 MiB (279), so the strip ends at 1 + 24 = 25 MiB, the file's length.
    ifd0->ascii(0x010F, "Maker").ascii(0x0110, "Raw Model").longs(256, {6000}).longs(257, {4000})
        .longs(273, {1024 * 1024}).longs(279, {std::uint32_t(rawSize - 1024 * 1024)}).child(0x8769, exif);
    return b.build(ifd0);
}

struct LibraryFolder {
    QTemporaryDir dir;
    QString photos;

    LibraryFolder()
    {
        photos = dir.filePath(QStringLiteral("photos"));
        QDir().mkpath(photos);
        // All 5,000 JPEGs share one 160x120 image, so the files differ only in their EXIF block.
        const QByteArray jpeg = test::makeJpeg(160, 120, 85);
        for (int i = 0; i < jpegCount; ++i) {
            // Indices are zero-padded to five digits, so name order matches index order.
            QFile f(QStringLiteral("%1/IMG_%2.jpg").arg(photos).arg(i, 5, 10, QLatin1Char('0')));
            f.open(QIODevice::WriteOnly);
            f.write(test::jpegWithExif(jpeg, exifBlock(i)));
        }
        for (int i = 0; i < rawCount; ++i) {
            const QString path = QStringLiteral("%1/RAW_%2.nef").arg(photos).arg(i, 4, 10, QLatin1Char('0'));
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            // Passing jpegCount + i gives RAW file i the date text of index 5000 + i, not that of
            // JPEG i.
            f.write(rawHead(jpegCount + i));
            // Resizing extends the file to rawSize without writing the bytes after the head.
            f.resize(rawSize);
        }
        // Preferences are stored in a file inside the temporary directory.
        SettingsStore::setStoreFile(dir.filePath(QStringLiteral("prefs.ini")));
    }
};

// The folder is built on the first call and then shared. Both callers make that call before their
// timed loop, so writing the 5,300 files is never timed.
LibraryFolder& folder()
{
    static LibraryFolder f;
    return f;
}

// The predicate is checked before each wait, so if it already holds, the function returns without
// processing any event.
void runUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Runs a QCoro task to completion on this thread's event loop: a wrapper coroutine awaits it,
// stores the result and raises a flag that runUntil watches.
template<typename T>
T drive(QCoro::Task<T> task)
{
    bool finished = false;
    std::optional<T> out;
    auto runner = [](QCoro::Task<T> t, bool& f, std::optional<T>& o) -> QCoro::Task<> {
        o.emplace(co_await std::move(t));
        f = true;
    };
    // The wrapper task is held in a local so that it stays alive while the loop runs.
    QCoro::Task<> running = runner(std::move(task), finished, out);
    runUntil([&] { return finished; });
    return std::move(*out);
}

void drive(QCoro::Task<> task)
{
    bool finished = false;
    auto runner = [](QCoro::Task<> t, bool& f) -> QCoro::Task<> {
        co_await std::move(t);
        f = true;
    };
    QCoro::Task<> running = runner(std::move(task), finished);
    runUntil([&] { return finished; });
}

// openPath until the first notification that shows the new listing.
void BM_LibraryOpen_Listing(benchmark::State& state)
{
    LibraryFolder& f = folder();
    const SettingsStore store = drive(SettingsStore::load());
    for (auto _ : state) {
        LibraryController c(store);
        bool shown = false;
        // changed may fire several times as the listing grows. shown becomes true only when a
        // notification sees all 5,300 entries, and |= keeps it true afterwards.
        QObject::connect(&c, &LibraryController::changed, &c,
                         [&] { shown |= c.images().size() == jpegCount + rawCount; });
        QElapsedTimer clock;
        clock.start();
        QCoro::Task<> opening = c.openPath(f.photos, false);
        runUntil([&] { return shown; });
        // With manual time, only the span from openPath to the full listing counts. drive then
        // lets the open task finish untimed, so no iteration leaves a task running.
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        drive(std::move(opening));
    }
    state.SetLabel(std::to_string(jpegCount) + " JPEG + " + std::to_string(rawCount) + " RAW");
}

// The whole EXIF pass that the date order starts, with what it read per file.
void BM_LibraryOpen_DatePass(benchmark::State& state)
{
    LibraryFolder& f = folder();
    const SettingsStore store = drive(SettingsStore::load());
    static const ExifReader reader;
    std::int64_t jpegMax = 0, rawMax = 0, jpegTotal = 0, rawTotal = 0, files = 0, dated = 0;
    for (auto _ : state) {
        LibraryController c(store);
        // Each read is wrapped to take the rchar difference around it. The totals and file counts
        // add up over all iterations and are divided by the number of passes below.
        c.setExifSource([&](QString path) -> QCoro::Task<ExifData> {
            const std::int64_t before = bytesReadSoFar();
            QCoro::Task<ExifData> reading = reader.readFile(path);
            ExifData data = co_await std::move(reading);
            const std::int64_t read = bytesReadSoFar() - before;
            if (path.endsWith(QLatin1String(".nef"))) {
                rawMax = std::max(rawMax, read);
                rawTotal += read;
            } else {
                jpegMax = std::max(jpegMax, read);
                jpegTotal += read;
            }
            ++files;
            co_return data;
        });
        // The listing is complete before the clock starts, so only the date pass is timed.
        drive(c.openPath(f.photos, false));
        QElapsedTimer clock;
        clock.start();
        c.setSortMode(GallerySortMode::date);
        runUntil([&] { return !c.readingExif(); });
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        // dated is recomputed on each pass, so the counter shows the last pass's count.
        dated = std::count_if(c.images().begin(), c.images().end(), [](const GalleryEntry& e) { return e.takenMs.has_value(); });
    }
    const double passes = double(state.iterations());
    state.counters["files"] = double(files) / passes;
    state.counters["dated"] = double(dated);
    // The average divides by files times passes: with 2 passes, the JPEG total is spread over
    // 10,000 reads.
    state.counters["jpeg_avg_KiB"] = double(jpegTotal) / (jpegCount * passes) / 1024.0;
    state.counters["jpeg_max_KiB"] = double(jpegMax) / 1024.0;
    state.counters["raw_avg_KiB"] = double(rawTotal) / (rawCount * passes) / 1024.0;
    state.counters["raw_max_KiB"] = double(rawMax) / 1024.0;
}

// Re-sorting a listing of 5,000 read entries.
void BM_LibraryOpen_Resort(benchmark::State& state)
{
    const auto mode = static_cast<GallerySortMode>(state.range(0));
    QList<GalleryEntry> entries;
    for (int i = 0; i < jpegCount; ++i) {
        // Since 7919 and 5000 share no factor, (i * 7919) % 5000 visits every index exactly once
        // in scrambled order. For example, i = 1 gives IMG_02919.
        const QString name = QStringLiteral("IMG_%1.jpg").arg((i * 7919) % jpegCount, 5, 10, QLatin1Char('0'));
        // Of the two millisecond values, one rises with i and the other repeats with a period of
        // 997, so sorting has ties to break.
        entries.append(GalleryEntry{QStringLiteral("/photos/") + name, name, GalleryEntryKind::image, 1700000000000 + i,
                                    1600000000000 + std::int64_t(i % 997) * 1000,
                                    QStringLiteral("%1.%2, 4.3").arg(50 + i % 7).arg(i % 101)});
    }
    for (auto _ : state) {
        // entries is never modified, so every iteration filters and sorts the same unsorted input.
        QList<GalleryEntry> sorted = GalleryView::apply(GalleryFileFilter::all, entries, mode);
        benchmark::DoNotOptimize(sorted);
    }
    state.SetLabel(gallerySortModeLabel(mode).toStdString());
}

} // namespace

static const quilra::bench::SetUp registerBenchmarks([] {
    benchmark::RegisterBenchmark("BM_LibraryOpen/listing", BM_LibraryOpen_Listing)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
    // Only two iterations are run, since each pass reads all 5,300 files again.
    benchmark::RegisterBenchmark("BM_LibraryOpen/date_pass", BM_LibraryOpen_DatePass)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
    benchmark::RegisterBenchmark("BM_LibraryOpen/resort", BM_LibraryOpen_Resort)
        ->Unit(benchmark::kMillisecond)->ArgName("mode")->Arg(0)->Arg(1)->Arg(2);
});
