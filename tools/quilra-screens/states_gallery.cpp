// The library page's gallery: the empty library with recent places, a grid of photos, a
// selection of three, a photo's menu, the "Edit with" dialog and an empty folder.
#include "screen_states.h"

#include "data/settings_store.h"
#include "features/library/edit_with_dialog.h"
#include "features/library/gallery_grid.h"
#include "features/library/gallery_pane.h"
#include "features/library/image_menu.h"
#include "features/library/library_controller.h"
#include "features/library/library_image_actions.h"
#include "features/library/library_screen.h"
#include "platform/async/detach.h"
#include "platform/desktop/open_command.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include <cstdio>
#include <optional>

namespace quilra::screens {
namespace {

// Installed applications as a desktop might list them; nothing is started.
class ListedApps final : public OpenCommand {
public:
    // Returns a default result and launches nothing.
    QCoro::Task<OpenCommandResult> run(QStringList) override { co_return OpenCommandResult{}; }
    // Returns the same four applications, each a display name and a desktop file id, whatever file
    // is asked about.
    QCoro::Task<QList<InstalledApplication>> applicationsForFile(QString) override
    {
        co_return QList<InstalledApplication>{{QStringLiteral("GIMP"), QStringLiteral("org.gimp.GIMP.desktop")},
                                              {QStringLiteral("darktable"), QStringLiteral("org.darktable.darktable.desktop")},
                                              {QStringLiteral("Image Viewer"), QStringLiteral("org.gnome.Loupe.desktop")},
                                              {QStringLiteral("Krita"), QStringLiteral("org.kde.krita.desktop")}};
    }
};

// Colours and positions come from i, so the thumbnails differ. The sky hue is (190 + 23i) mod 360;
// i = 10 gives 60. The dark ellipse is centred at y 700, below the 600-px frame, so only its top
// from 440 down shows. The sun's x is 650 − (41i mod 400).
void writePhoto(const QString& path, int i)
{
    QImage image(900, 600, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 600);
    sky.setColorAt(0, QColor::fromHsv((190 + i * 23) % 360, 110, 160));
    sky.setColorAt(1, QColor::fromHsv((20 + i * 11) % 360, 120, 230));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(36, 44, 40));
    p.drawEllipse(QPointF(200 + (i * 97) % 600, 700), 520, 260);
    p.setBrush(QColor(255, 240, 210));
    p.drawEllipse(QPointF(650 - (i * 41) % 400, 170), 50, 50);
    p.end();
    image.save(path, "JPG", 85);
}

// A shoot folder: two subfolders, generated photos, and the camera fixtures when present.
QString shootFolder(const StateContext& ctx)
{
    const QString dir = QDir(ctx.home).filePath(QStringLiteral("Pictures/Iceland 2024"));
    QDir().mkpath(dir + QStringLiteral("/Selects"));
    QDir().mkpath(dir + QStringLiteral("/Drone"));
    // Writes photos DSC_4100 to DSC_4121. Existing files are kept, so building the state again for
    // the second size reuses them.
    for (int i = 0; i < 22; ++i) {
        const QString path = QStringLiteral("%1/DSC_%2.jpg").arg(dir).arg(4100 + i);
        if (!QFile::exists(path))
            writePhoto(path, i);
    }
    // Fixtures are optional. With no folder, or with a listed file missing, the shoot holds only
    // the generated photos and the two subfolders.
    if (!ctx.fixtures.isEmpty()) {
        const char* fixtures[] = {"camera-jpeg/Canon_40D.jpg", "camera-jpeg/DSCN0010.jpg", "camera-jpeg/Kodak_CX7530.jpg",
                                  "camera-jpeg/Fujifilm_FinePix_E500.jpg", "heif/IMG_5195.HEIC", "tiff/BSG1.tiff"};
        for (const char* relative : fixtures) {
            const QString source = QDir(ctx.fixtures).filePath(QString::fromLatin1(relative));
            // Each file is copied under its bare file name, so every fixture lands directly beside
            // the generated photos.
            const QString target = QDir(dir).filePath(QFileInfo(source).fileName());
            // Copies: the library does not follow symbolic links.
            if (QFile::exists(source) && !QFile::exists(target))
                QFile::copy(source, target);
        }
    }
    return dir;
}

// The library screen around the pane, owning the controller.
struct GalleryPage : QWidget {
    // The controller is parented to the page and deleted with it. pane and actions point into the
    // LibraryScreen child and are looked up by type.
    LibraryController* controller = nullptr;
    GalleryPane* pane = nullptr;
    LibraryImageActions* actions = nullptr;
};

std::unique_ptr<GalleryPage> galleryPage(const StateContext& ctx, const std::function<QCoro::Task<>(LibraryController&)>& setUp,
                                         const QStringList& places = {})
{
    // One static fake, installed on every call, so each gallery state lists the same applications.
    static ListedApps apps;
    OpenCommand::setOverride(&apps);
    // Settings go to a file in the temporary home.
    SettingsStore::setStoreFile(QDir(ctx.home).filePath(QStringLiteral("gallery-settings.ini")));
    std::optional<SettingsStore> store;
    // The load runs detached while waitUntil spins the event loop, for up to 5 s, until the
    // optional is filled. The coroutine writes into this stack variable, which is why the function
    // waits here.
    detach([](std::optional<SettingsStore>& out) -> QCoro::Task<> { out.emplace(co_await SettingsStore::load()); }(store),
           "loading the settings");
    waitUntil([&] { return store.has_value(); }, 5000);
    // Places are saved before the controller exists, so its init reads them.
    if (!places.isEmpty()) {
        bool saved = false;
        detach([](SettingsStore& s, QStringList list, bool& done) -> QCoro::Task<> {
            co_await s.saveLibraryPlaces(list);
            done = true;
        }(*store, places, saved), "saving the places");
        waitUntil([&] { return saved; }, 5000);
    }

    auto page = std::make_unique<GalleryPage>();
    page->setObjectName(QStringLiteral("galleryPage"));
    page->controller = new LibraryController(*store, page.get());
    bool ready = false;
    // Runs init, then the state's own step, then sets the flag. The page is built only after
    // waiting up to 10 s for all three.
    detach([](LibraryController& c, std::function<QCoro::Task<>(LibraryController&)> step, bool& done) -> QCoro::Task<> {
        co_await c.init();
        co_await step(c);
        done = true;
    }(*page->controller, setUp, ready), "preparing the library");
    waitUntil([&] { return ready; }, 10000);

    // Created on the prepared controller. Its gallery pane and image actions are then found by
    // type among the screen's children.
    auto* screen = new LibraryScreen(*page->controller, {}, page.get());
    page->actions = screen->findChild<LibraryImageActions*>();
    page->pane = screen->findChild<GalleryPane*>();
    auto* layout = new QVBoxLayout(page.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(screen);
    return page;
}

QCoro::Task<> openShoot(LibraryController& c, QString dir)
{
    co_await c.openPath(dir, true);
}

// The widget passed in is the page from galleryPage. If the pane shows anything other than the
// grid, as in an empty library or folder, it is ready at once. Otherwise the grid must have
// painted at least once and have no thumbnail pending or being sharpened.
bool thumbnailsIn(QWidget* w)
{
    auto* page = static_cast<GalleryPage*>(w);
    const GalleryGrid* grid = page->pane->grid();
    return page->pane->shows() != GalleryPane::Shows::grid
        || (grid->paintCount() > 0 && grid->pendingThumbnails() == 0 && grid->sharpeningThumbnails() == 0);
}

std::unique_ptr<QWidget> emptyLibrary(const StateContext& ctx)
{
    QStringList places;
    // Creates six empty folders in the home and saves them as places, which the empty library
    // lists as recent places.
    for (const char* name : {"Pictures/Weddings", "Pictures/Street", "Pictures/Iceland 2024", "Desktop/Export",
                             "Pictures/Film scans", "Pictures/Family"}) {
        const QString dir = QDir(ctx.home).filePath(QString::fromLatin1(name));
        QDir().mkpath(dir);
        places << dir;
    }
    // The setup step does nothing, so the library opens with no folder.
    return galleryPage(ctx, [](LibraryController&) -> QCoro::Task<> { co_return; }, places);
}

std::unique_ptr<QWidget> photoGrid(const StateContext& ctx)
{
    const QString dir = shootFolder(ctx);
    return galleryPage(ctx, [dir](LibraryController& c) { return openShoot(c, dir); });
}

std::unique_ptr<QWidget> selectionOfThree(const StateContext& ctx)
{
    // The shoot folder is built when the lambda captures it, before galleryPage runs.
    auto page = galleryPage(ctx, [dir = shootFolder(ctx)](LibraryController& c) { return openShoot(c, dir); });
    const QList<GalleryEntry>& visible = page->controller->visible();
    // Selects visible entries 1, 4 and 5, skipping any index past the end of the list.
    for (int i : {1, 4, 5})
        if (i < visible.size())
            page->controller->toggleSelect(visible.at(i), true);
    return page;
}

std::unique_ptr<QWidget> emptyFolder(const StateContext& ctx)
{
    const QString dir = QDir(ctx.home).filePath(QStringLiteral("Pictures/Trip"));
    QDir().mkpath(dir);
    return galleryPage(ctx, [dir](LibraryController& c) { return openShoot(c, dir); });
}

// The window with the photo's popup menu drawn where it opened.
QImage grabWithMenu(QWidget* w)
{
    // findChildren searches w's whole tree. Each visible menu's own grab is drawn over the
    // window's grab, at the menu's global position mapped into w.
    QImage picture = w->grab().toImage();
    QPainter p(&picture);
    for (QMenu* menu : w->findChildren<QMenu*>()) {
        if (!menu->isVisible())
            continue;
        p.drawImage(w->mapFromGlobal(menu->pos()), menu->grab().toImage());
    }
    return picture;
}

std::unique_ptr<QWidget> imageMenu(const StateContext& ctx)
{
    auto page = galleryPage(ctx, [dir = shootFolder(ctx)](LibraryController& c) -> QCoro::Task<> {
        co_await openShoot(c, dir);
        co_await c.setLastOpenWithApp(QStringLiteral("GIMP"));
    });
    GalleryPage* raw = page.get();
    // Resized and shown here rather than by the tool, because menuPoint needs a laid-out grid.
    // Thumbnails get up to 3 s to arrive before the menu opens.
    page->resize(ctx.size);
    page->show();
    waitUntil([raw] { return thumbnailsIn(raw); }, 3000);
    GalleryGrid* grid = raw->pane->grid();
    // The fifth photo, or the last one when there are fewer than five; with 3 entries the index is
    // 2.
    const int index = std::min<int>(4, int(grid->entries().size()) - 1);
    raw->actions->showImageMenu(grid->entries().at(index), grid->menuPoint(index));
    return page;
}

// The menu of a photo whose file name is not valid UTF-8 (written in Latin-1, as an old card
// holds it).
std::unique_ptr<QWidget> imageMenuUnreadableName(const StateContext& ctx)
{
    const QString dir = QDir(ctx.home).filePath(QStringLiteral("Pictures/Old card"));
    QDir().mkpath(dir);
    writePhoto(QDir(dir).filePath(QStringLiteral("DSC_0001.jpg")), 1);
    const QString written = QDir(dir).filePath(QStringLiteral("DSC_0002.jpg"));
    writePhoto(written, 2);
    // The new name is built from raw bytes and applied with std::rename, bypassing QString. The
    // name on disk keeps those bytes rather than being re-encoded.
    std::rename(QFile::encodeName(written).constData(), (QFile::encodeName(dir) + "/caf\xe9.jpg").constData());
    auto page = galleryPage(ctx, [dir](LibraryController& c) { return openShoot(c, dir); });
    GalleryPage* raw = page.get();
    page->resize(ctx.size);
    page->show();
    waitUntil([raw] { return thumbnailsIn(raw); }, 3000);
    GalleryGrid* grid = raw->pane->grid();
    // Every entry whose name starts with "caf" gets the menu; here only the renamed file matches.
    for (int i = 0; i < grid->entries().size(); ++i)
        if (grid->entries().at(i).name.startsWith(QStringLiteral("caf")))
            raw->actions->showImageMenu(grid->entries().at(i), grid->menuPoint(i));
    return page;
}

std::unique_ptr<QWidget> editWith(const StateContext& ctx)
{
    auto page = galleryPage(ctx, [dir = shootFolder(ctx)](LibraryController& c) -> QCoro::Task<> {
        co_await openShoot(c, dir);
        co_await c.setLastOpenWithApp(QStringLiteral("GIMP"));
    });
    page->resize(ctx.size);
    page->show();
    // Uses the third visible photo. The action receives the last-used application, which setup set
    // to one of the listed ones.
    const GalleryEntry entry = page->controller->visible().at(2);
    page->actions->carryOut(ImageMenuAction::openWith, entry, false, page->controller->lastOpenWithApp());
    return page;
}

// Needs thumbnails and an EditWithDialog among the page's children. grabWithDialogs then paints
// the dialog over the window.
bool dialogShown(QWidget* w)
{
    return thumbnailsIn(w) && w->findChild<EditWithDialog*>() != nullptr;
}

const std::vector<QSize> sizes = {QSize(1366, 860), QSize(700, 900)};

// The two empty states have no ready check and settle for 300 ms. The menu and dialog states pass
// their own grab function, so the popup or dialog appears in the saved picture.
const bool registered = registerState({QStringLiteral("gallery-empty-library"), sizes, emptyLibrary, {}, 300})
    && registerState({QStringLiteral("gallery-grid"), sizes, photoGrid, thumbnailsIn, 1500})
    && registerState({QStringLiteral("gallery-selection"), sizes, selectionOfThree, thumbnailsIn, 1500})
    && registerState({QStringLiteral("gallery-image-menu"), sizes, imageMenu, thumbnailsIn, 800, grabWithMenu})
    && registerState({QStringLiteral("gallery-image-menu-unreadable-name"), sizes, imageMenuUnreadableName,
                      thumbnailsIn, 800, grabWithMenu})
    && registerState({QStringLiteral("gallery-edit-with"), sizes, editWith, dialogShown, 800, grabWithDialogs})
    && registerState({QStringLiteral("gallery-empty-folder"), sizes, emptyFolder, {}, 300});

} // namespace
} // namespace quilra::screens
