#include "support/bench_main.h"

#include "platform/async/worker_pool.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace quilra::bench {

namespace {
std::vector<std::function<void()>>& setUpSteps()
{
    static std::vector<std::function<void()>> steps;
    return steps;
}
} // namespace

SetUp::SetUp(std::function<void()> step)
{
    setUpSteps().push_back(std::move(step));
}

} // namespace quilra::bench

// The one entry point of every benchmark program: an application (fonts, painting and the
// widget benchmarks need one), offscreen, then Google Benchmark.
int main(int argc, char** argv)
{
    // The desktop's thumbnail cache stays untouched: the gallery benchmarks fill their own.
    QTemporaryDir cacheHome;
    if (!cacheHome.isValid())
        return 1;
    // The offscreen platform's own screen, and beside it one of device pixel ratio 2 for the
    // benchmarks that measure a HiDPI screen.
    const QString screens = cacheHome.filePath(QStringLiteral("screens.json"));
    QFile config(screens);
    if (!config.open(QIODevice::WriteOnly) || !config.write(R"({"screens": [
            {"name": "", "x": 0, "y": 0, "width": 800, "height": 800, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
            {"name": "hidpi", "x": 800, "y": 0, "width": 1920, "height": 1200, "logicalDpi": 96, "logicalBaseDpi": 96,
             "dpr": 2}]})"))
        return 1;
    config.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome.path()));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    for (const auto& step : quilra::bench::setUpSteps())
        step();
    benchmark::AddCustomContext("kernel threads", std::to_string(quilra::kernelPool().maxThreadCount()));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
