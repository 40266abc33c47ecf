#pragma once

// A folder open in a page of its own that holds the library's image actions (menu, sheet,
// viewer), over the gallery's fakes.

#include "features/library/image_service.h"
#include "features/library/library_image_actions.h"
#include "gallery_fixture.h"

#include <QMenu>

#include <memory>
#include <vector>

namespace quilra::test {

class ImageActionsTest : public GalleryTest {
protected:
    // Opens `folder` and shows a page of `size` with its image actions; Edit is recorded.
    void showPage(const QString& folder, QSize size)
    {
        dir = folder;
        start();
        open(dir);
        page = std::make_unique<QWidget>();
        page->resize(size);
        actions = new LibraryImageActions(
            *controller, [this](std::optional<QString> path) { edited.push_back(path.value_or(QString())); }, page.get());
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    }
    void TearDown() override
    {
        page.reset();
        // The viewer's decodes run on the shared service; let them end before the next test.
        runUntil([] { return ImageService::shared().pendingCount() == 0; }, std::chrono::milliseconds(3000));
        spinFor(std::chrono::milliseconds(50));
        GalleryTest::TearDown();
    }
    // The menu of `entry`, once it shows; null when none does.
    QMenu* openMenu(const GalleryEntry& entry, bool fromFullscreen = false)
    {
        actions->showImageMenu(entry, QPoint(100, 100), fromFullscreen);
        QMenu* menu = nullptr;
        runUntil(
            [&] {
                for (QMenu* m : page->findChildren<QMenu*>()) {
                    if (m->isVisible())
                        menu = m;
                }
                return menu != nullptr;
            },
            std::chrono::milliseconds(2000));
        return menu;
    }

    QString dir;
    std::unique_ptr<QWidget> page;
    LibraryImageActions* actions = nullptr;
    std::vector<QString> edited;
};

} // namespace quilra::test
