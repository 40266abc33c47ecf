/*
 * Sends address opening through a replaceable opener. The desktop opener turns the address into
 * its fully encoded string, runs the GIO query or launch through runOnWorker, and awaits the
 * result.
 */
#include "platform/desktop/url_opener.h"

#include "platform/async/worker_pool.h"
#include "platform/desktop/gio_launcher.h"

#include <atomic>

namespace quilra {

namespace {
std::atomic<UrlOpener*> g_override{nullptr};
}

UrlOpener& UrlOpener::current()
{
    static DesktopUrlOpener desktop;
    UrlOpener* o = g_override.load();
    return o ? *o : desktop;
}

void UrlOpener::setOverride(UrlOpener* opener)
{
    g_override.store(opener);
}

QCoro::Task<bool> DesktopUrlOpener::canOpen(QUrl url)
{
    // The lambda captures the encoded string by value, so the worker gets its own QString instead
    // of the QUrl.
    auto task = runOnWorker([uri = url.toString(QUrl::FullyEncoded)] { return gio::canOpenUri(uri); });
    co_return co_await std::move(task);
}

QCoro::Task<bool> DesktopUrlOpener::open(QUrl url)
{
    // Only the ok flag of the launch result is passed back.
    auto task = runOnWorker([uri = url.toString(QUrl::FullyEncoded)] { return gio::openUri(uri).ok; });
    co_return co_await std::move(task);
}

} // namespace quilra
