// quilra-inspect render MODE IN OUT [--settings JSON|@FILE]: one photo through the code the
// application runs, for timing against other programs (tools/bench-peers.sh).
//   floor    decode and re-encode at quality 92 through the codec, nothing else
//   preview  the adjusted-preview worker at 1600 (what the workspace shows)
//   export   the export renderer at full size (what "Export current" writes)
//   open     the editor opening IN: the picture shown, its working copy (written to OUT),
//            the histogram and, with per-pixel settings, the adjusted preview
//   photo    writes the benchmarks' generated 6000 × 4000 photo to OUT (IN is its size, WxH)
// --repeat N renders N times in the one process and prints each run's milliseconds
// ("render MODE MS"); later runs show what a running application pays, without the
// program's start-up and with its buffer pool warm.
// Settings: {"adjust": {...}, "crop": {...}, "overlay": {...}, "watermark": {...},
// "notes": "..."} with the records' JSON forms; a missing key gives the defaults.

#include "command.h"

#include "domain/adjust_config.h"
#include "domain/crop_config.h"
#include "domain/exif_data.h"
#include "domain/overlay_config.h"
#include "domain/watermark_config.h"
#include "data/settings_store.h"
#include "features/workspace/workspace_controller.h"
#include "features/workspace/workspace_workers.h"
#include "overlay/overlay_renderer.h"
#include "platform/codec/image_decode.h"
#include "platform/codec/jpeg_encode.h"
#include "platform/desktop/standard_dirs.h"
#include "support/photo_jpeg.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <exception>

namespace quilra::inspect {

namespace {

struct Settings {
    AdjustConfig adjust;
    CropConfig crop;
    OverlayConfig overlay;
    WatermarkConfig watermark;
    QString notes;
};

QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    return file.readAll();
}

Settings readSettings(const QString& text)
{
    Settings s;
    if (text.isEmpty())
        return s;
    const QByteArray json = text.startsWith(QLatin1Char('@')) ? readAll(text.mid(1)) : text.toUtf8();
    const Json root = Json::parse(json.constData(), json.constData() + json.size());
    if (!root.is_object())
        throw std::runtime_error("settings must be a JSON object");
    if (root.contains("adjust"))
        s.adjust = AdjustConfig::fromJson(root["adjust"]);
    if (root.contains("crop"))
        s.crop = CropConfig::fromJson(root["crop"]);
    if (root.contains("overlay"))
        s.overlay = OverlayConfig::fromJson(root["overlay"]);
    if (root.contains("watermark"))
        s.watermark = WatermarkConfig::fromJson(root["watermark"]);
    if (root.contains("notes") && root["notes"].is_string())
        s.notes = QString::fromStdString(root["notes"].get<std::string>());
    return s;
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
}

// What the editor does on opening `in` with the settings' adjustments, in folders of its
// own; its working copy of the photo.
QByteArray openInEditor(const QString& in, const Settings& s)
{
    QTemporaryDir home;
    if (!home.isValid())
        throw std::runtime_error("no temporary folder");
    const FixedStandardDirs dirs(home.filePath(QStringLiteral("support")), home.filePath(QStringLiteral("documents")),
                                 home.filePath(QStringLiteral("downloads")));
    StandardDirs::setOverride(&dirs);
    SettingsStore::setStoreFile(home.filePath(QStringLiteral("settings.ini")));
    struct Restore {
        ~Restore()
        {
            SettingsStore::setStoreFile(QString());
            StandardDirs::setOverride(nullptr);
        }
    } restore;
    // The store has no empty form, which waitFor needs.
    auto loading = []() -> QCoro::Task<std::optional<SettingsStore>> { co_return co_await SettingsStore::load(); };
    WorkspaceController editor(*QCoro::waitFor(loading()));
    const bool pixelWork = s.adjust.needsPixelOps();
    if (pixelWork)
        QCoro::waitFor(editor.updateAdjust(s.adjust));
    QCoro::waitFor(editor.openPaths({in}, 0));
    const auto finished = [&] {
        return editor.currentHistogram() && editor.thumbBytes()
               && (!pixelWork || editor.previewImage().cacheKey() != editor.baseImage().cacheKey());
    };
    const QDeadlineTimer deadline(120'000);
    while (!finished() && !editor.error() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (editor.error())
        throw std::runtime_error(editor.error()->toStdString());
    if (!finished())
        throw std::runtime_error("the editor did not finish opening within 120 s");
    return *editor.thumbBytes();
}

QByteArray render(const QString& mode, const QString& in, const Settings& s)
{
    if (mode == QLatin1String("photo")) {
        const QStringList size = in.split(QLatin1Char('x'));
        const int width = size.value(0).toInt();
        const int height = size.value(1).toInt();
        if (width <= 0 || height <= 0)
            throw std::runtime_error("photo size must be WxH");
        return bench::photoLikeJpeg(width, height, 92);
    }
    if (mode == QLatin1String("open"))
        return openInEditor(in, s);
    const QByteArray bytes = readAll(in);
    if (mode == QLatin1String("floor")) {
        const std::optional<PixelImage> image = decode(bytes);
        if (!image)
            throw std::runtime_error("not an image the codec reads");
        return encodeJpeg(*image, 92);
    }
    if (mode == QLatin1String("preview")) {
        const WorkspaceWorkers workers = WorkspaceWorkers::production();
        return QCoro::waitFor(workers.adjustedPreview(bytes, s.adjust.toJson(), 1600));
    }
    if (mode == QLatin1String("export")) {
        // The exporting workspace passes the logo it already holds; decoded here beforehand likewise.
        const OverlayRenderer renderer;
        std::optional<QImage> logo = QCoro::waitFor(renderer.decodeWatermark(s.watermark));
        return QCoro::waitFor(renderer.composeJpeg(s.adjust, s.overlay, s.crop, ExifData{}, s.notes, bytes,
                                                   std::move(logo), s.watermark));
    }
    throw std::runtime_error("unknown mode " + mode.toStdString());
}

constexpr const char* usage = "floor|preview|export|open|photo IN OUT [--settings JSON|@FILE] [--repeat N]";

int runRender(const QStringList& argsIn)
{
    QStringList args = argsIn;
    const auto option = [&args](const char* name) {
        const qsizetype at = args.indexOf(QLatin1String(name));
        if (at < 0 || at + 1 >= args.size())
            return QString();
        const QString value = args.at(at + 1);
        args.remove(at, 2);
        return value;
    };
    const QString settingsText = option("--settings");
    const QString repeatText = option("--repeat");
    const int repeat = repeatText.isEmpty() ? 1 : repeatText.toInt();
    if (args.size() != 3 || repeat < 1) {
        std::fprintf(stderr, "usage: quilra-inspect render %s\n", usage);
        return 2;
    }
    try {
        const Settings settings = readSettings(settingsText);
        QByteArray out;
        for (int i = 0; i < repeat; ++i) {
            out = QByteArray();
            QElapsedTimer clock;
            clock.start();
            out = render(args.at(0), args.at(1), settings);
            std::printf("render %s %.1f\n", qPrintable(args.at(0)), double(clock.nsecsElapsed()) / 1e6);
        }
        write(args.at(2), out);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "render: %s\n", e.what());
        return 1;
    }
    return 0;
}

const bool registered = registerInspectCommand({"render", usage, runRender, true});

} // namespace

} // namespace quilra::inspect
