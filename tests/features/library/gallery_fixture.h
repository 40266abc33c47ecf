#pragma once

// A gallery pane in a window of its own over a real controller, with an image service of its
// own, a fake desktop open command and a short double-click interval.

#include "features/library/gallery_grid.h"
#include "features/library/gallery_pane.h"
#include "features/library/image_service.h"
#include "library_test_fixture.h"
#include "platform/desktop/open_command.h"
#include "support/override_scope.h"

#include <QApplication>
#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <memory>
#include <vector>

namespace quilra::test {

// Records every command and answers with a prepared outcome; never starts anything.
class FakeOpenCommand final : public OpenCommand {
public:
    QCoro::Task<OpenCommandResult> run(QStringList arguments) override
    {
        calls.append(arguments);
        co_return answer;
    }
    QCoro::Task<QList<InstalledApplication>> applicationsForFile(QString) override
    {
        // A started promise holds the answer until the test finishes it.
        if (applicationsHeld.future().isStarted() && !applicationsHeld.future().isFinished()) {
            QFuture<void> wait = applicationsHeld.future();
            co_await wait;
        }
        co_return applications;
    }

    QList<QStringList> calls;
    OpenCommandResult answer;
    QList<InstalledApplication> applications;
    QPromise<void> applicationsHeld;
};

class GalleryTest : public LibraryControllerTest {
protected:
    static constexpr int doubleClickMs = 120;

    void SetUp() override
    {
        LibraryControllerTest::SetUp();
        previousInterval = QApplication::doubleClickInterval();
        QApplication::setDoubleClickInterval(doubleClickMs);
    }
    void TearDown() override
    {
        window.reset();
        service.reset();
        QApplication::setDoubleClickInterval(previousInterval);
        LibraryControllerTest::TearDown();
    }

    // A controller that has started, as start-up leaves it.
    LibraryController& start()
    {
        make();
        await(controller->init());
        return *controller;
    }

    // The pane in a shown window of `size`, over the controller made by make().
    GalleryPane& showPane(QSize size = QSize(800, 600))
    {
        window = std::make_unique<QWidget>();
        window->resize(size);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        pane = new GalleryPane(
            *controller, [this](const GalleryEntry& e) { viewed.push_back(e.path); },
            [this](const GalleryEntry& e, QPoint at) { menus.push_back({e.path, at}); }, window.get());
        layout->addWidget(pane);
        pane->grid()->setImageService(service.get());
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return *pane;
    }

    GalleryGrid& grid() { return *pane->grid(); }
    QWidget* viewport() { return pane->grid()->viewport(); }

    void click(int index, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(viewport(), Qt::LeftButton, modifiers, grid().tileRect(index).center());
    }
    // Lets a pending tap's double-click interval pass.
    void settleTaps() { spinFor(std::chrono::milliseconds(doubleClickMs * 3)); }

    struct MenuCall {
        QString path;
        QPoint at;
    };

    std::unique_ptr<ImageService> service = std::make_unique<ImageService>(1);
    std::unique_ptr<QWidget> window;
    GalleryPane* pane = nullptr;
    FakeOpenCommand command;
    OverrideScope<OpenCommand*> installedCommand{&OpenCommand::setOverride, &command};
    std::vector<QString> viewed;
    std::vector<MenuCall> menus;
    int previousInterval = 0;
};

} // namespace quilra::test
