// What turning a Display P3 photo into sRGB at decode costs, against the same pixels with no
// profile: a full-size export of a 24-megapixel photo with every setting, its adjusted
// preview at 1600, and a gallery tile from a camera JPEG's MPF preview. Each iteration runs
// the untagged and the tagged case once, in alternating order, so that load from elsewhere
// hits both alike; the counters are the medians of each and their ratio. Besides: what building
// the conversion of a Display P3 profile costs (a process pays it once, for its first tagged
// photo), what finding the conversion of a 4 MB profile costs once it is built, and a folder
// of 200 photos that each carry a table profile of their own, tiled on one and on three
// threads.
//
//   taskset -c 0,1 build/bench/bench_colour

#include "domain/adjust_engine.h"
#include "features/library/tile_thumbnail.h"
#include "overlay/overlay_renderer.h"
#include "platform/codec/colour_profile.h"
#include "platform/codec/image_decode.h"
#include "platform/codec/jpeg_encode.h"
#include "platform/fonts/app_fonts.h"
#include "support/colour_fixtures.h"
#include "support/every_setting.h"
#include "support/mpf_builder.h"
#include "support/photo_jpeg.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

using namespace quilra;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double timedMs(const std::function<void()>& run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Runs `untagged` and `tagged` once an iteration, the first of them alternating; `taggedName`
// names the tagged case's counter.
void interleaved(benchmark::State& state, const std::function<void()>& untagged, const std::function<void()>& tagged,
                 const char* taggedName = "p3Ms")
{
    std::vector<double> plain, p3;
    bool tagFirst = false;
    for (auto _ : state) {
        if (tagFirst)
            p3.push_back(timedMs(tagged));
        plain.push_back(timedMs(untagged));
        if (!tagFirst)
            p3.push_back(timedMs(tagged));
        tagFirst = !tagFirst;
    }
    state.counters["untaggedMs"] = median(plain);
    state.counters[taggedName] = median(p3);
    state.counters["ratio"] = median(p3) / std::max(1e-9, median(plain));
}

const QByteArray& p3Jpeg()
{
    static const QByteArray bytes = test::withJpegIcc(bench::photoLikeJpeg(6000, 4000, 92), test::displayP3Profile());
    return bytes;
}

// `cropped`: to 4:5, as bench_export does; otherwise the whole photo, which exports in one pass.
void exportCase(benchmark::State& state, bool cropped)
{
    registerAppFonts();
    const AdjustConfig adjust = test::everySetting();
    const CropConfig crop = cropped ? CropConfig{}.copyWith({.preset = CropAspectPreset::instagramPortrait})
                                    : CropConfig{};
    const WatermarkConfig logo = WatermarkConfig{}.copyWith({.source = WatermarkSource::bundled});
    const auto exportOf = [&](const QByteArray& source) {
        return [&, source] {
            const QByteArray out = OverlayRenderer::composeJpegNow(
                adjust, OverlayConfig{}, crop, ExifData{}, QStringLiteral("Morning walk"), source, std::nullopt, logo);
            benchmark::DoNotOptimize(out.constData());
        };
    };
    interleaved(state, exportOf(bench::photoLikeJpeg(6000, 4000, 92)), exportOf(p3Jpeg()));
}

void BM_ColourExport24MP(benchmark::State& state)
{
    exportCase(state, true);
}

void BM_ColourExport24MPOnePass(benchmark::State& state)
{
    exportCase(state, false);
}

void BM_ColourPreview1600(benchmark::State& state)
{
    const AdjustConfig adjust = test::everySetting();
    const auto previewOf = [&](const QByteArray& source) {
        return [&, source] { benchmark::DoNotOptimize(AdjustEngine::previewJpeg(source, adjust, 1600)); };
    };
    interleaved(state, previewOf(bench::photoLikeJpeg(6000, 4000, 92)), previewOf(p3Jpeg()));
}

// The decode the preview starts from, alone: what the conversion itself costs.
void BM_ColourDecodeAt1600(benchmark::State& state)
{
    const auto decodeOf = [](const QByteArray& source) {
        return [&source] { benchmark::DoNotOptimize(decodeReduced(source, 1600, [](PixelImage&, int, int) {})); };
    };
    interleaved(state, decodeOf(bench::photoLikeJpeg(6000, 4000, 92)), decodeOf(p3Jpeg()));
}

void BM_ColourMpfTile(benchmark::State& state)
{
    // A camera JPEG: the main image in Display P3 and a 1,920-pixel preview stating nothing
    // itself, whose colours are the main image's.
    const PixelImage preview = bench::photoLikeImage(1920, 1280, 2);
    const QByteArray main = bench::photoLikeJpeg(6000, 4000, 92);
    const QByteArray previewJpeg = encodeJpeg(preview, 90);
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.jpg")), p3 = dir.filePath(QStringLiteral("p3.jpg"));
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            std::abort();
    };
    write(plain, test::jpegWithMpfPreview(main, previewJpeg).bytes);
    write(p3, test::jpegWithMpfPreview(test::withJpegIcc(main, test::displayP3Profile()), previewJpeg).bytes);
    const auto tileOf = [](const QString& path) {
        return [path] { benchmark::DoNotOptimize(tileFromFile(path, 480).tile.constBits()); };
    };
    interleaved(state, tileOf(plain), tileOf(p3));
}

// The decision for a Display P3 profile met for the first time: lcms's transform, then the
// shaper's tables and their check against it, which the kernel pool measures while the
// decoding goes on. Each iteration's profile is another (by a private tag of its own size), so
// that nothing is found built. decisionMs: what the decoder waits for; tablesMs: until the
// tables are there.
void BM_ColourBuildP3(benchmark::State& state)
{
    const QByteArray p3 = test::displayP3Profile();
    qsizetype size = p3.size() + 64;
    std::vector<double> decisions, tables;
    for (auto _ : state) {
        state.PauseTiming();
        const ColourProfile profile(test::paddedProfile(p3, size += 4));
        state.ResumeTiming();
        SrgbConversionPtr conversion;
        tables.push_back(timedMs([&] {
            decisions.push_back(
                timedMs([&] { conversion = srgbConversionFor(profile, PixelModel::rgb).value_or(nullptr); }));
            if (!conversion || conversion->way().kernel != ColourKernel::shaper)
                std::abort();
        }));
    }
    state.counters["decisionMs"] = median(decisions);
    state.counters["tablesMs"] = median(tables);
}

// The lookup a decoder makes once it has read a 4 MB profile, and the fingerprint taken of it
// then, once for the file.
void BM_ColourCachedLookup4MB(benchmark::State& state)
{
    const QByteArray icc = test::paddedProfile(test::displayP3Profile(), 4'000'000);
    std::vector<double> fingerprints, lookups;
    for (int i = 0; i < 9; ++i)
        fingerprints.push_back(timedMs([&] { benchmark::DoNotOptimize(ColourProfile(icc)); }));
    const ColourProfile profile(icc);
    if (!srgbConversionFor(profile, PixelModel::rgb).value_or(nullptr))
        std::abort();
    for (auto _ : state)
        lookups.push_back(timedMs([&] { benchmark::DoNotOptimize(srgbConversionFor(profile, PixelModel::rgb)); }));
    state.counters["lookupMs"] = median(lookups);
    state.counters["fingerprintMs"] = median(fingerprints);
}

// 200 photos of 6 MP, alike but for their profiles: none, or each its own table profile.
struct ProfileFolder {
    QTemporaryDir dir;
    std::vector<QString> untagged, tagged;
};

const ProfileFolder& profileFolder()
{
    static const std::unique_ptr<ProfileFolder> folder = [] {
        auto f = std::make_unique<ProfileFolder>();
        const QByteArray photo = bench::photoLikeJpeg(3000, 2000, 92);
        const QByteArray table = test::tableRgbProfile();
        for (int i = 0; i < 200; ++i) {
            const auto write = [&](const QString& name, const QByteArray& bytes) {
                QFile file(f->dir.filePath(name));
                if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                    std::abort();
                return file.fileName();
            };
            f->untagged.push_back(write(QStringLiteral("plain-%1.jpg").arg(i), photo));
            const QByteArray icc = test::profileVariant(table, i % 64, 1 + i / 64);
            f->tagged.push_back(write(QStringLiteral("tagged-%1.jpg").arg(i), test::withJpegIcc(photo, icc, 7)));
        }
        return f;
    }();
    return *folder;
}

// Every photo's tile, `threads` at a time.
void tileAll(const std::vector<QString>& paths, int threads)
{
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (std::size_t i = next++; i < paths.size(); i = next++)
                benchmark::DoNotOptimize(tileFromFile(paths[i], 480).tile.constBits());
        });
    }
    for (std::thread& w : workers)
        w.join();
}

void BM_ColourFolder200Profiles(benchmark::State& state)
{
    const ProfileFolder& folder = profileFolder();
    const int threads = int(state.range(0));
    interleaved(
        state, [&] { tileAll(folder.untagged, threads); }, [&] { tileAll(folder.tagged, threads); }, "taggedMs");
}

BENCHMARK(BM_ColourExport24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);
BENCHMARK(BM_ColourExport24MPOnePass)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);
BENCHMARK(BM_ColourPreview1600)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(21);
BENCHMARK(BM_ColourDecodeAt1600)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(21);
BENCHMARK(BM_ColourMpfTile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(101);
BENCHMARK(BM_ColourBuildP3)->Unit(benchmark::kMillisecond)->Iterations(21);
BENCHMARK(BM_ColourCachedLookup4MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(51);
BENCHMARK(BM_ColourFolder200Profiles)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
