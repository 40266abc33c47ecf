// quilra-decode-probe: decodes files as the App does (`app`), through the host's RAW
// decoding channel (`host`) or as the fullscreen viewer loads them (`viewer`: cache,
// embedded JPEG, then the host's fast and full attempts), looks files up in a desktop
// thumbnail cache as a gallery tile does first (`cache ROOT`), or loads a settings file as
// start-up does (`settings`; without a file the user's own, found as start-up finds it),
// printing size or error and time; run it under
// /usr/bin/time -v to see what a file costs.

#include "raw_image_decoder.h"

#include "data/platform_raw_decode.h"
#include "data/settings_store.h"
#include "data/viewable_image_loader.h"
#include "features/library/tile_thumbnail.h"
#include "platform/channel/messenger.h"
#include "platform/codec/heif_decode.h"
#include "platform/codec/image_decode.h"
#include "platform/fs/file_read.h"
#include "tool_support/blocking_wait.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QImage>

#include <cstdio>
#include <exception>

using namespace quilra;

namespace {

int probeApp(const QStringList& files)
{
    int status = 0;
    for (const QString& path : files) {
        QElapsedTimer clock;
        clock.start();
        try {
            const QByteArray bytes = readWholeFile(path);
            std::optional<PixelImage> image = decodeHeif(bytes);
            if (!image)
                image = decode(bytes);
            if (image)
                std::printf("ok\t%dx%d\t%lld ms\t%s\n", image->width(), image->height(), clock.elapsed(), qPrintable(path));
            else
                std::printf("unknown\t-\t%lld ms\t%s\n", clock.elapsed(), qPrintable(path));
        } catch (const std::exception& e) {
            std::printf("error\t%s\t%lld ms\t%s\n", e.what(), clock.elapsed(), qPrintable(path));
            status = 1;
        }
    }
    return status;
}

int probeHost(const QStringList& args)
{
    const bool full = args.contains(QStringLiteral("--full"));
    Messenger messenger;
    RawImageDecoder::register_(messenger);
    int status = 0;
    for (const QString& path : args) {
        if (path.startsWith(QLatin1String("--")))
            continue;
        QElapsedTimer clock;
        clock.start();
        const MethodResult r = tools::waitRethrowing(messenger.invoke(
            QString::fromLatin1(RawImageDecoder::channelName),
            MethodCall{QStringLiteral("decodeToPng"), ValueMap{{"path", path}, {"maxEdge", 2560}, {"fast", !full}}}));
        if (r.isSuccess()) {
            const QImage png = QImage::fromData(r.value().toBytes(), "PNG");
            std::printf("ok\t%dx%d\t%lld ms\t%s\n", png.width(), png.height(), clock.elapsed(), qPrintable(path));
        } else {
            std::printf("error\t%s\t%lld ms\t%s\n", qPrintable(r.errorCode()), clock.elapsed(), qPrintable(path));
            status = 1;
        }
    }
    return status;
}

int probeViewer(const QStringList& files)
{
    Messenger messenger;
    RawImageDecoder::register_(messenger);
    PlatformRawDecode::setMessenger(&messenger);
    int status = 0;
    for (const QString& path : files) {
        QElapsedTimer clock;
        clock.start();
        try {
            const std::optional<QByteArray> bytes = tools::waitRethrowing(ViewableImageLoader::load(path));
            const QImage image = bytes ? QImage::fromData(*bytes) : QImage();
            if (!image.isNull())
                std::printf("ok\t%dx%d\t%lld ms\t%s\n", image.width(), image.height(), clock.elapsed(), qPrintable(path));
            else
                std::printf("placeholder\t-\t%lld ms\t%s\n", clock.elapsed(), qPrintable(path));
        } catch (const std::exception& e) {
            std::printf("error\t%s\t%lld ms\t%s\n", e.what(), clock.elapsed(), qPrintable(path));
            status = 1;
        }
    }
    PlatformRawDecode::setMessenger(nullptr);
    return status;
}

// What the thumbnail cache under `root` gives a tile of each file, as the gallery asks it.
int probeCache(const QString& root, const QStringList& files)
{
    const DesktopThumbnails cache(root);
    for (const QString& path : files) {
        QElapsedTimer clock;
        clock.start();
        const TileThumbnail found = tileFromDesktopCache(cache, path, 320, 320);
        const QString size = found.tile.isNull()
            ? QStringLiteral("-")
            : QStringLiteral("%1x%2").arg(found.tile.width()).arg(found.tile.height());
        std::printf("%s\t%s\t%lld ms\t%s\n", found.fromCache ? tileSourceName(found.from) : "nothing", qPrintable(size),
                    clock.elapsed(), qPrintable(path));
    }
    return 0;
}

// Loads a settings file as start-up does; an empty path: the user's own.
int probeSettings(const QString& path)
{
    QElapsedTimer clock;
    clock.start();
    SettingsStore::setStoreFile(path);
    const QString file = SettingsStore::storeFile();
    try {
        struct Loaded {
            std::optional<SettingsProblem> problem;
            std::optional<QString> note;
        };
        const auto load = []() -> QCoro::Task<Loaded> {
            SettingsStore store = co_await SettingsStore::load();
            Loaded loaded{store.problem(), store.loadNote()};
            store.close();
            co_return loaded;
        };
        const Loaded loaded = tools::waitRethrowing(load());
        // A file start-up cannot use is this tool's failure, though the program goes on with defaults.
        if (loaded.problem) {
            std::printf("error\t%s\t%lld ms\t%s\n", qPrintable(settingsProblemNotice(*loaded.problem)), clock.elapsed(),
                        qPrintable(file));
            return 1;
        }
        std::printf("ok\t%s\t%lld ms\t%s\n", loaded.note ? qPrintable(*loaded.note) : "-", clock.elapsed(),
                    qPrintable(file));
        return 0;
    } catch (const std::exception& e) {
        std::printf("error\t%s\t%lld ms\t%s\n", e.what(), clock.elapsed(), qPrintable(file));
        return 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const QString mode = args.isEmpty() ? QString() : args.takeFirst();
    if (mode == QLatin1String("app") && !args.isEmpty())
        return probeApp(args);
    if (mode == QLatin1String("host") && !args.isEmpty())
        return probeHost(args);
    if (mode == QLatin1String("viewer") && !args.isEmpty())
        return probeViewer(args);
    if (mode == QLatin1String("cache") && args.size() >= 2)
        return probeCache(args.first(), args.mid(1));
    if (mode == QLatin1String("settings") && args.size() <= 1)
        return probeSettings(args.value(0));
    std::fprintf(stderr,
                 "usage: quilra-decode-probe app FILE...\n       quilra-decode-probe host [--full] FILE...\n"
                 "       quilra-decode-probe viewer FILE...\n       quilra-decode-probe cache ROOT FILE...\n"
                 "       quilra-decode-probe settings [INI]\n");
    return 2;
}
