/*
 * Builds an AppShell on real settings, workspace and library controllers, with settings in a
 * temporary file. The workspace's decode and the library's folder listing are wrapped so a test
 * can hold them behind a Gate and release them later. SetUp creates the store before the
 * controllers that take it. TearDown opens both gates, then destroys the shell before the
 * controllers it was built on. Tests call makeShell once setup is done and add photos with photo.
 */
#pragma once

// The shell on real controllers: a settings file and a photo folder of its own, a workspace
// whose display decodes and a library whose folder listings can be held by the test.

#include "app/app_shell.h"
#include "data/settings_store.h"
#include "features/library/library_controller.h"
#include "features/workspace/workspace_controller.h"

#include "support/await.h"
#include "support/temp_dir.h"

#include <QColor>
#include <QFuture>
#include <QImage>
#include <QPromise>
#include <QCoro/QCoroFuture>

#include <memory>
#include <optional>

#include <gtest/gtest.h>

namespace quilra {

// Reaches the shell's private steps.
struct AppShellProbe {
    static void goTo(AppShell& shell, int i) { shell._goTo(i); }
    static QCoro::Task<> openInEditor(AppShell& shell, std::optional<QString> preferPath)
    {
        return shell._openInEditor(std::move(preferPath));
    }
};

namespace test {

// Work that waits until the test opens the gate.
class Gate {
public:
    Gate() { _promise.start(); }
    // Opening on destruction finishes the promise, so a coroutine still awaiting the future is not
    // left waiting.
    ~Gate() { open(); }
    void open()
    {
        // The flag lets open be called more than once: TearDown and the destructor both call it,
        // and the promise is finished only once.
        if (!_open) {
            _open = true;
            _promise.finish();
        }
    }
    QFuture<void> future() { return _promise.future(); }

private:
    QPromise<void> _promise;
    bool _open = false;
};

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SettingsStore::setStoreFile(prefs.file(QStringLiteral("prefs.ini")));
        store.emplace(await(SettingsStore::load()));
        WorkspaceWorkers workers = WorkspaceWorkers::production();
        auto realDecode = workers.decode;
        workers.decode = [this, realDecode](QByteArray bytes) -> QCoro::Task<QImage> {
            // Counted before the wait, so a test sees that a decode began even while the gate
            // holds it.
            ++decodesStarted;
            // holdDecodes is read when each decode starts, so setting it affects only decodes
            // begun afterwards.
            if (holdDecodes) {
                QFuture<void> wait = decodeGate->future();
                co_await wait;
            }
            co_return co_await realDecode(std::move(bytes));
        };
        workspace = std::make_unique<WorkspaceController>(*store, workers);
        library = std::make_unique<LibraryController>(*store);
        library->setFolderLister([this](QString path) -> QCoro::Task<std::optional<LibraryListing>> {
            if (holdListings) {
                QFuture<void> wait = listingGate->future();
                co_await wait;
            }
            co_return co_await LibraryController::listOnWorker(std::move(path));
        });
    }
    void TearDown() override
    {
        decodeGate->open();
        listingGate->open();
        // The shell goes first because it was built on references to the library and workspace
        // controllers.
        shell.reset();
        library.reset();
        workspace.reset();
        SettingsStore::setStoreFile(QString());
    }

    AppShell& makeShell(QSize size)
    {
        shell = std::make_unique<AppShell>(*library, *workspace);
        shell->resize(size);
        shell->show();
        EXPECT_TRUE(runUntil([&] { return shell->isVisible(); }, std::chrono::milliseconds(2000)));
        return *shell;
    }

    // A small JPEG in the photo folder.
    QString photo(const QString& name) const
    {
        QImage image(32, 24, QImage::Format_RGB32);
        image.fill(QColor(120, 90, 60));
        const QString path = photos.file(name);
        EXPECT_TRUE(image.save(path, "JPEG"));
        return path;
    }

    TempDir prefs;
    TempDir photos;
    std::optional<SettingsStore> store;
    std::unique_ptr<WorkspaceController> workspace;
    std::unique_ptr<LibraryController> library;
    std::unique_ptr<AppShell> shell;

    bool holdDecodes = false;
    std::unique_ptr<Gate> decodeGate = std::make_unique<Gate>();
    int decodesStarted = 0;
    bool holdListings = false;
    std::unique_ptr<Gate> listingGate = std::make_unique<Gate>();
};

} // namespace test
} // namespace quilra
