// Renders named screen states to PNG files, offscreen, with real controllers on a
// temporary home folder:
//   quilra-screens OUTDIR [--size WxH] [--scale F] [--text-scale F] [--fixtures DIR] [--list] [STATE...]
// --text-scale renders at a desktop text scale (clamped to 0.9..1.15 as the app does).
#include "screen_states.h"

#include "app/text_scale.h"
#include "app/theme.h"
#include "domain/resource_budgets.h"
#include "platform/fonts/app_fonts.h"

#include <QApplication>
#include <QDir>
#include <QImageReader>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

using namespace quilra;
using namespace quilra::screens;

namespace {

// Splits on 'x' and needs exactly two positive integers, so "1366x860" gives QSize(1366, 860)
// while "12", "1x2x3", "0x5" or "axb" give nullopt, which main turns into a usage error.
std::optional<QSize> parseSize(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('x'));
    if (parts.size() != 2)
        return std::nullopt;
    bool okW = false;
    bool okH = false;
    const int w = parts[0].toInt(&okW);
    const int h = parts[1].toInt(&okH);
    if (!okW || !okH || w <= 0 || h <= 0)
        return std::nullopt;
    return QSize(w, h);
}

QString defaultFixtures()
{
    // The fixtures folder is found from the source directory compiled into the tool; without it
    // the path stays empty unless --fixtures names one.
    const QString beside = QStringLiteral(QUILRA_SOURCE_DIR "/../shared/fixtures");
    return QDir(beside).exists() ? QDir(beside).canonicalPath() : QString();
}

int usage()
{
    std::fputs("usage: quilra-screens OUTDIR [--size WxH] [--scale F] [--text-scale F] [--fixtures DIR] [--list] "
               "[STATE...]\n",
               stderr);
    // Returns 2 so that main can exit with `return usage();`.
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // A temporary home before Qt starts, so every store and standard folder starts empty.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/quilra-screens-XXXXXX"));
    if (!home.isValid())
        return 1;
    // With the XDG variables unset, the standard folders fall back to the HOME set next, which
    // lies inside the temporary folder.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        ::unsetenv(name);
    ::setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    if (::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

    // The scale must be known before the application starts.
    for (int i = 1; i + 1 < argc; ++i) {
        // Scans the raw argv, as QApplication does not exist yet; a repeated --scale overwrites,
        // so the last one wins.
        if (std::strcmp(argv[i], "--scale") == 0)
            ::setenv("QT_SCALE_FACTOR", argv[i + 1], 1);
    }

    QApplication app(argc, argv);
    // These names take part in the per-application standard folders, which therefore lie under the
    // temporary HOME.
    QCoreApplication::setOrganizationName(QStringLiteral("Quilra"));
    QCoreApplication::setApplicationName(QStringLiteral("Quilra ZQ Studio"));
    // The limit is in megabytes, so images needing up to 1024 MB may be decoded.
    QImageReader::setAllocationLimit(1024);
    ResourceBudgets::applyImageCacheLimits();
    registerAppFonts();

    QStringList args = app.arguments().mid(1);
    // The theme is made at the text scale, so it is read first.
    for (int i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--text-scale"))
            TextScale::setFactor(args[i + 1].toDouble());
    }
    QuilraTheme::apply(app);
    std::optional<QSize> onlySize;
    QString fixtures = defaultFixtures();
    QString outDir;
    QStringList wanted;
    bool list = false;
    // Options may come in any order; the first plain argument is OUTDIR and the later ones are
    // state names. A value-taking option given last fails its bounds check and falls through to
    // the "--" branch, giving usage.
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--size") && i + 1 < args.size()) {
            onlySize = parseSize(args[++i]);
            if (!onlySize)
                return usage();
        } else if (a == QLatin1String("--fixtures") && i + 1 < args.size()) {
            fixtures = QDir(args[++i]).absolutePath();
        } else if ((a == QLatin1String("--scale") || a == QLatin1String("--text-scale")) && i + 1 < args.size()) {
            ++i; // taken before the application started
        } else if (a == QLatin1String("--list")) {
            list = true;
        } else if (a.startsWith(QLatin1String("--"))) {
            return usage();
        } else if (outDir.isEmpty()) {
            outDir = a;
        } else {
            wanted << a;
        }
    }
    // --list prints every registered name and exits before OUTDIR is required.
    if (list) {
        for (const ScreenState& s : registeredStates())
            std::printf("%s\n", qPrintable(s.name));
        return 0;
    }
    if (outDir.isEmpty())
        return usage();
    // The result is not checked here; a folder that cannot be made shows up when the first save
    // fails.
    QDir().mkpath(outDir);

    int written = 0;
    for (const ScreenState& state : registeredStates()) {
        if (!wanted.isEmpty() && !wanted.contains(state.name))
            continue;
        // --size replaces each state's own list of sizes.
        const std::vector<QSize> sizes = onlySize ? std::vector<QSize>{*onlySize} : state.sizes;
        for (const QSize& size : sizes) {
            const StateContext context{home.path(), fixtures, size};
            std::unique_ptr<QWidget> widget = state.build(context);
            // A state that builds no widget is skipped and not counted as written.
            if (!widget)
                continue;
            widget->resize(size);
            widget->show();
            QWidget* raw = widget.get();
            // With a ready predicate this waits up to 5 s for it; without one the predicate stays
            // false, so it just runs events for settleMs. A timeout is ignored and the widget is
            // grabbed anyway.
            waitUntil([&] { return state.ready && state.ready(raw); }, state.ready ? 5000 : state.settleMs);
            // An always-false predicate gives a fixed 60 ms more of event processing.
            waitUntil([] { return false; }, 60);
            const qreal scale = app.devicePixelRatio();
            // At scale 2 and text scale 1.1, a state named "home" at 1366x860 is written to
            // OUTDIR/home_1366x860@2x-text1.1.png.
            QString suffix = scale == 1 ? QString() : QStringLiteral("@%1x").arg(scale);
            if (TextScale::factor() != 1.0)
                suffix += QStringLiteral("-text%1").arg(TextScale::factor());
            const QString file = QStringLiteral("%1/%2_%3x%4%5.png")
                                     .arg(outDir, state.name)
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(suffix);
            // A state's own grab hook, such as grabWithDialogs, replaces the plain widget grab.
            const QImage picture = state.grab ? state.grab(raw) : widget->grab().toImage();
            // The first file that cannot be written stops the run with status 1.
            if (!picture.save(file)) {
                std::fprintf(stderr, "could not write %s\n", qPrintable(file));
                return 1;
            }
            std::printf("%s\n", qPrintable(file));
            ++written;
        }
    }
    // Exits with 2 only when names were asked for and none matched; if any one matches, the others
    // are not reported.
    if (written == 0 && !wanted.isEmpty()) {
        std::fputs("no such state (see --list)\n", stderr);
        return 2;
    }
    return 0;
}
