// The library page's frame under load: the screen's sync after a selection change in a folder
// of 5,000 photos with 300 subfolders, the folder tree expanded.

#include "data/settings_store.h"
#include "features/library/library_controller.h"
#include "features/library/library_screen.h"
#include "platform/async/detach.h"
#include "support/bench_main.h"
#include "support/spin_until.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <optional>

namespace {

using namespace quilra;
using bench::spinUntil;

// Times one toggleSelect on a shown LibraryScreen over a folder built here: 300 empty subfolders
// and 5,000 zero-byte JPEG names. It uses its own settings file inside a temporary directory that
// is removed when the function returns.
void BM_LibraryFrameSync(benchmark::State& state)
{
    QTemporaryDir dir;
    // Set before SettingsStore::load runs. It is set back to an empty path at the end, so later
    // benchmarks do not keep a path into the removed directory.
    SettingsStore::setStoreFile(dir.filePath(QStringLiteral("settings.ini")));
    const QString shoot = dir.filePath(QStringLiteral("shoot"));
    QDir().mkpath(shoot);
    for (int i = 0; i < 300; ++i)
        QDir().mkpath(QStringLiteral("%1/day %2").arg(shoot).arg(i, 3, 10, QLatin1Char('0')));
    for (int i = 0; i < 5000; ++i) {
        QFile f(QStringLiteral("%1/DSC_%2.jpg").arg(shoot).arg(i, 5, 10, QLatin1Char('0')));
        // Opening and closing creates each file empty: only the names and their count matter here,
        // not image content.
        if (f.open(QIODevice::WriteOnly))
            f.close();
    }

    std::optional<SettingsStore> store;
    detach([](std::optional<SettingsStore>& out) -> QCoro::Task<> { out.emplace(co_await SettingsStore::load()); }(store),
           "loading the settings");
    spinUntil([&] { return store.has_value(); }, 10000);
    LibraryController controller(*store);
    bool opened = false;
    controller.run([](LibraryController& c, QString path, bool& done) -> QCoro::Task<> {
        co_await c.openPath(path, true);
        done = true;
    }(controller, shoot, opened), "Could not open folder");
    // Waits for the open to finish and for loadingNodes() to empty, then checks that all 5,000
    // files became visible entries.
    if (!spinUntil([&] { return opened && controller.loadingNodes().isEmpty(); }, 60000)
        || controller.visible().size() != 5000) {
        state.SkipWithError("the folder did not open");
        return;
    }
    LibraryScreen screen(controller, [](std::optional<QString>) {});
    screen.resize(1366, 860);
    screen.show();
    spinUntil([] { return false; }, 200);

    const GalleryEntry& photo = controller.visible().at(42);
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        controller.toggleSelect(photo, true);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        // Only the toggleSelect call is timed; this runs whatever it queued outside the measured
        // span.
        QCoreApplication::processEvents();
    }
    // One row per child of the shoot folder plus the shoot row itself, so 301 when all 300
    // subfolders are listed.
    state.counters["tree_rows"] = double(controller.treeChildren().value(shoot).size() + 1);
    SettingsStore::setStoreFile(QString());
}
BENCHMARK(BM_LibraryFrameSync)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(500);

} // namespace
