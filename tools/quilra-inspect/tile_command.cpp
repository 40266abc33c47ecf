// quilra-inspect tile [--cache DIR] [--out DIR] [--jobs N] FILE...: makes each file's gallery
// tile as the gallery does, on its image service (the desktop's thumbnail cache under DIR,
// then the file, RAW and TIFF files through the host's decoder), storing the thumbnails it
// would store. One line per file: the path, where the tile came from and its milliseconds.

#include "command.h"

#include "data/platform_raw_decode.h"
#include "features/library/gallery_grid.h"
#include "features/library/gallery_tile_painter.h"
#include "features/library/image_service.h"
#include "platform/channel/messenger.h"
#include "raw_image_decoder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMultiHash>
#include <QSet>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <memory>

namespace quilra::inspect {

namespace {

constexpr const char* usage = "[--cache DIR] [--out DIR] [--jobs N] FILE...";
constexpr int maxJobs = 64;

struct Options {
    QString cache = DesktopThumbnails::desktopRoot();
    QString out;
    int jobs = ImageService::defaultWorkerCount();
    QStringList files;
};

int wrong(const char* why)
{
    std::fprintf(stderr, "quilra-inspect tile: %s\nusage: quilra-inspect tile %s\n", why, usage);
    return 2;
}

void writePicture(const QImage& image, const QString& path)
{
    if (!image.isNull() && !image.save(path, "PNG"))
        std::fprintf(stderr, "quilra-inspect tile: cannot write %s\n", qPrintable(path));
}

int runTile(const QStringList& args)
{
    Options options;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        const bool valued = a == QLatin1String("--cache") || a == QLatin1String("--out") || a == QLatin1String("--jobs");
        if (!valued) {
            if (a.startsWith(QLatin1String("--")))
                return wrong("unknown option");
            options.files << a;
            continue;
        }
        if (i + 1 >= args.size() || args.at(i + 1).isEmpty())
            return wrong("an option without its value");
        const QString value = args.at(++i);
        if (a == QLatin1String("--cache")) {
            options.cache = QFileInfo(value).absoluteFilePath();
        } else if (a == QLatin1String("--out")) {
            options.out = value;
        } else {
            bool number = false;
            options.jobs = value.toInt(&number);
            if (!number || options.jobs < 1 || options.jobs > maxJobs)
                return wrong("--jobs takes a number from 1 to 64");
        }
    }
    if (options.files.isEmpty())
        return wrong("no file");
    if (!options.out.isEmpty() && !QDir().mkpath(options.out))
        return wrong("the --out folder cannot be made");

    // RAW and TIFF tiles come from the host's decoder, as in the program.
    Messenger messenger;
    RawImageDecoder::register_(messenger);
    PlatformRawDecode::setMessenger(&messenger);

    ImageService service(options.jobs);
    service.setThumbnailCache(std::make_shared<const DesktopThumbnails>(options.cache));
    // Each file as it was named, by the absolute path its tile is asked for.
    QMultiHash<QString, QString> named;
    QStringList paths;
    for (const QString& file : options.files) {
        const QString path = QFileInfo(file).absoluteFilePath();
        if (!named.contains(path))
            paths << path;
        named.insert(path, file);
    }
    QSet<QString> reported;
    const auto print = [&](const QString& path, TileSource from, qint64 ms) {
        reported.insert(path);
        for (const QString& file : named.values(path))
            std::printf("%s\t%s\t%lld\n", file.toUtf8().constData(), tileSourceName(from), static_cast<long long>(ms));
        std::fflush(stdout);
    };
    service.setTileReports([&](const ImageService::TileReport& report) {
        print(report.path, report.from, report.milliseconds);
        if (options.out.isEmpty())
            return;
        for (const QString& file : named.values(report.path)) {
            const QString base = options.out + QLatin1Char('/') + QFileInfo(file).fileName();
            writePicture(report.tile, base + QStringLiteral(".tile.png"));
            writePicture(report.thumbnail, base + QStringLiteral(".thumb.png"));
        }
    });
    // The widest tile the grid makes, on a screen of scale 1.
    GalleryGridMetrics widest;
    widest.tileWidth = GalleryGridMetrics::maxTileWidth;
    widest.tileHeight = widest.tileWidth / GalleryGridMetrics::ratio;
    const QSize deviceBox = GalleryGrid::devicePictureBox(widest, 1.0);
    QElapsedTimer clock;
    clock.start();
    int answered = 0;
    for (const QString& path : paths)
        service.requestTile(path, tilePicture.cacheWidth, deviceBox, nullptr, [&answered](const QImage&, bool final) {
            if (final)
                ++answered;
        });
    QTimer wake;
    wake.start(20);
    while (answered < paths.size() || !service.idle())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Work that failed outright (out of memory) shows no picture and says no more.
    for (const QString& path : paths) {
        if (!reported.contains(path))
            print(path, TileSource::undecodable, clock.elapsed());
    }
    PlatformRawDecode::setMessenger(nullptr);
    return 0;
}

const bool registered = registerInspectCommand({"tile", usage, runTile});

} // namespace

} // namespace quilra::inspect
