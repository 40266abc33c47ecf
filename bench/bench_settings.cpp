// Settings writes from the UI thread: a crop drag calls updateCrop once per pointer event.

#include "data/settings_store.h"
#include "features/workspace/workspace_controller.h"
#include "platform/desktop/standard_dirs.h"
#include "support/bench_main.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace {

using namespace quilra;

constexpr int callsPerBurst = 1000;

void runUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// A controller on a settings file and support folder of its own.
struct Workspace {
    Workspace()
        : dirs(dir.filePath(QStringLiteral("support")), dir.filePath(QStringLiteral("documents")),
               dir.filePath(QStringLiteral("downloads")))
    {
        StandardDirs::setOverride(&dirs);
        SettingsStore::setStoreFile(dir.filePath(QStringLiteral("prefs/settings.ini")));
        SettingsStore::setWriterHook([this](const QString&) { ++writes; });
        auto loading = [](std::optional<SettingsStore>& out) -> QCoro::Task<> { out.emplace(co_await SettingsStore::load()); };
        QCoro::Task<> loaded = loading(store);
        runUntil([&] { return store.has_value(); });
        controller = std::make_unique<WorkspaceController>(*store);
        QObject::connect(controller.get(), &WorkspaceController::changed, [this] { ++notifications; });
    }
    ~Workspace()
    {
        controller.reset();
        store.reset();
        SettingsStore::setWriterHook(nullptr);
        SettingsStore::setStoreFile(QString());
        StandardDirs::setOverride(nullptr);
    }

    QTemporaryDir dir;
    FixedStandardDirs dirs;
    std::optional<SettingsStore> store;
    std::unique_ptr<WorkspaceController> controller;
    std::atomic<int> writes{0};
    int notifications = 0;
};

// 1,000 updateCrop calls in a row, as a screen starts them (through run); the time is the
// UI thread's alone, per call. The writes are finished afterwards, untimed.
void BM_SettingsBurst(benchmark::State& state)
{
    Workspace w;
    WorkspaceController& c = *w.controller;
    CropConfig crop = c.crop();
    std::int64_t writes = 0, notifications = 0, bursts = 0;
    double worstCallUs = 0;
    for (auto _ : state) {
        const int writesBefore = w.writes;
        const int notifiedBefore = w.notifications;
        QElapsedTimer clock;
        clock.start();
        std::int64_t last = 0;
        for (int i = 0; i < callsPerBurst; ++i) {
            crop.centerX = (i % 500) / 500.0;
            c.run(c.updateCrop(crop), "Could not crop");
            const std::int64_t now = clock.nsecsElapsed();
            if (i > 0)
                worstCallUs = std::max(worstCallUs, double(now - last) / 1e3);
            last = now;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9 / callsPerBurst);
        // Let the writer answer as it would between pointer events, then finish what is left.
        runUntil([&] { return w.writes > writesBefore + 1 || w.notifications > notifiedBefore; });
        w.store->flush();
        QCoreApplication::processEvents();
        writes += w.writes - writesBefore;
        notifications += w.notifications - notifiedBefore;
        ++bursts;
    }
    state.counters["writes_per_burst"] = double(writes) / double(bursts);
    state.counters["notifies_per_burst"] = double(notifications) / double(bursts);
    state.counters["worst_call_us"] = worstCallUs;
    state.SetLabel("UI-thread time per updateCrop call, 1000 calls per burst");
}
BENCHMARK(BM_SettingsBurst)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);

// For comparison: one synchronous write of the settings file with a changed crop, which is
// what every setter used to cost the UI thread.
void BM_SettingsFileWrite(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.ini"));
    CropConfig crop;
    int i = 0;
    for (auto _ : state) {
        crop.centerX = (++i % 500) / 500.0;
        QSettings settings(file, QSettings::IniFormat);
        settings.setValue(QStringLiteral("quilra_zq/crop_config"), QString::fromStdString(crop.toJson().dump()));
        settings.sync();
    }
}
BENCHMARK(BM_SettingsFileWrite)->Unit(benchmark::kMicrosecond);

} // namespace
