/*
 * Builds a library controller the way start-up does: it loads the settings in a detached
 * coroutine, then runs the controller's init the same way, spinning the event loop up to 10
 * seconds for each.
 */
#include "support/started_library.h"

#include "data/settings_store.h"
#include "platform/async/detach.h"
#include "support/spin_until.h"

#include <optional>

namespace quilra::bench {

std::unique_ptr<LibraryController> startedLibrary(const QString& settingsFile)
{
    SettingsStore::setStoreFile(settingsFile);
    std::optional<SettingsStore> store;
    // Locals go in as parameters, not captures, so the coroutine frame still holds them after the
    // temporary lambda is gone.
    detach([](std::optional<SettingsStore>& out) -> QCoro::Task<> { out.emplace(co_await SettingsStore::load()); }(store),
           "loading the settings");
    spinUntil([&] { return store.has_value(); }, 10000);
    auto controller = std::make_unique<LibraryController>(*store);
    bool ready = false;
    detach([](LibraryController& c, bool& done) -> QCoro::Task<> {
        co_await c.init();
        done = true;
    }(*controller, ready), "starting the library");
    spinUntil([&] { return ready; }, 10000);
    return controller;
}

} // namespace quilra::bench
