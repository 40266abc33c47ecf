// The library page around a folder of generated photos: the folder tree expanded, the Type
// and Sort menus open, the error banner after a failing refresh, a deep folder's crumbs and
// the page before any folder is opened.
#include "screen_states.h"

#include "data/settings_store.h"
#include "features/library/library_controller.h"
#include "features/library/library_listing.h"
#include "features/library/library_screen.h"
#include "platform/async/detach.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

namespace quilra::screens {
namespace {

// Each value picks one registered state below: start stops once the page is shown, and every other
// scene opens folders first. Only folder and typeMenu select photos, only error refreshes through
// a failing lister, and deep opens the deepest subfolder instead of Lisbon.
enum class Scene { start, folder, typeMenu, sortMenu, error, deep };

// Draws a 480x320 sky gradient with a dark hill and saves it as a JPEG at quality 85, without
// reporting a failed save. The index i shifts the sky's hue 37 degrees and the hill 40 px per
// photo, so i=2 gives hue (190+74)%360=264 and the hill's centre at x=200.
void writePhoto(const QString& path, int i)
{
    QImage image(480, 320, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 320);
    sky.setColorAt(0, QColor::fromHsv((190 + i * 37) % 360, 110, 160));
    sky.setColorAt(1, QColor(230, 176, 120));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(38, 46, 42));
    p.drawEllipse(QPointF(120 + i * 40, 360), 260, 120);
    p.end();
    image.save(path, "JPG", 85);
}

// Home/Shoots/2026/Lisbon with photos, a RAW file and subfolders, and two more places.
QString buildShoots(const QString& home)
{
    QDir dir(home);
    const QString lisbon = dir.filePath(QStringLiteral("Shoots/2026/Lisbon"));
    // mkpath creates every missing parent, so "Day 1/raw/selects" also makes "Day 1" and "Day
    // 1/raw", which gives Lisbon three direct subfolders.
    for (const char* sub : {"Day 1/raw/selects", "Day 2", "Exports"})
        QDir().mkpath(QDir(lisbon).filePath(QString::fromLatin1(sub)));
    QDir().mkpath(dir.filePath(QStringLiteral("Shoots/2025 Porto")));
    QDir().mkpath(dir.filePath(QStringLiteral("Pictures/Family")));
    // Six photos, DSC_2040 to DSC_2045, each with its own hue so that the tiles differ.
    for (int i = 0; i < 6; ++i)
        writePhoto(QDir(lisbon).filePath(QStringLiteral("DSC_%1.jpg").arg(2040 + i)), i);
    // The listing goes by name; the tile shows its placeholder for this one.
    QFile raw(QDir(lisbon).filePath(QStringLiteral("DSC_2046.NEF")));
    // Opening for writing and closing at once leaves an empty file; if the open fails, the file is
    // simply absent.
    if (raw.open(QIODevice::WriteOnly))
        raw.close();
    // Returned so that _start can open Lisbon or its deep subfolder without building the path
    // again.
    return lisbon;
}

// The page on a real controller started the way the application starts it; the controller
// lives as long as the widget.
class LibraryState : public QWidget {
public:
    // Only the empty layout is built here. The controller and screen come later from the detached
    // _start, so the widget exists before them and settled() reports false until they do.
    LibraryState(const StateContext& ctx, Scene scene) : _ctx(ctx), _scene(scene)
    {
        setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        detach(_start(), "starting the library state");
    }
    // The screen is a child of this widget, so QWidget's own destructor would delete it only after
    // the members, that is after the controller it refers to. Deleting it here first, then the
    // controller, keeps that order.
    ~LibraryState() override
    {
        delete _screen;
        _library.reset();
    }

    // True only after _start has reached its end and the controller is neither busy nor loading
    // any tree node, so a capture never shows a half-loaded tree.
    bool settled() const { return _done && _library && !_library->busy() && _library->loadingNodes().isEmpty(); }

    // Open menus are top-level windows of their own that grab() of this widget leaves out. Each
    // visible QMenu is therefore painted onto the shot at its screen position minus this widget's
    // screen origin.
    QImage picture()
    {
        QImage shot = grab().toImage();
        QPainter p(&shot);
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* menu = qobject_cast<QMenu*>(w);
            if (menu == nullptr || !menu->isVisible())
                continue;
            p.drawPixmap(menu->geometry().topLeft() - mapToGlobal(QPoint(0, 0)), menu->grab());
        }
        return shot;
    }

private:
    // Every co_await can outlive the widget, so self is checked after each one and the coroutine
    // stops if the widget is gone.
    QCoro::Task<> _start()
    {
        QPointer<LibraryState> self(this);
        // The folders are written before the controller exists, so its first listing already finds
        // them.
        const QString lisbon = buildShoots(_ctx.home);
        const QDir home(_ctx.home);
        SettingsStore settings = co_await SettingsStore::load();
        if (!self)
            co_return;
        _library = std::make_unique<LibraryController>(settings);
        co_await _library->init();
        if (!self)
            co_return;
        _screen = new LibraryScreen(*_library, [](std::optional<QString>) {}, this);
        layout()->addWidget(_screen);
        _screen->show();
        // Every scene but start opens the three other places with the second argument true, then
        // the target with false, each awaited in turn.
        if (_scene != Scene::start) {
            for (const char* place : {"Pictures/Family", "Shoots/2025 Porto", "Shoots"}) {
                co_await _library->openPath(home.filePath(QString::fromLatin1(place)), true);
                if (!self)
                    co_return;
            }
            // deep opens Lisbon/Day 1/raw/selects, three levels below Lisbon, so the crumbs run
            // long; every other scene opens Lisbon itself.
            const QString target = _scene == Scene::deep ? QDir(lisbon).filePath(QStringLiteral("Day 1/raw/selects")) : lisbon;
            co_await _library->openPath(target, false);
            if (!self)
                co_return;
        }
        if (_scene == Scene::folder || _scene == Scene::typeMenu) {
            const QList<GalleryEntry> photos = _library->visible();
            // Starts at index 1 and stops before 4, so with six photos entries 1 to 3 are selected
            // and the first is not; a shorter listing just selects fewer.
            for (int i = 1; i < 4 && i < photos.size(); ++i)
                _library->toggleSelect(photos[i], true);
        }
        if (_scene == Scene::error) {
            // The lister is replaced only after the folder was listed normally, so the page
            // already has content when refresh meets the failure.
            _library->setFolderLister([](QString) -> QCoro::Task<std::optional<LibraryListing>> {
                throw std::runtime_error("Input/output error");
                // This unreachable co_return makes the lambda a coroutine, so the throw happens
                // inside the task rather than when the lambda is called.
                co_return std::nullopt;
            });
            co_await _library->refresh();
            if (!self)
                co_return;
        }
        // Lets pending show and layout events run before a menu button is clicked.
        QCoreApplication::processEvents();
        const char* menuButton = _scene == Scene::typeMenu ? "typeMenuButton"
                                 : _scene == Scene::sortMenu ? "sortMenuButton"
                                                             : nullptr;
        // A missing button is skipped silently, and the state still settles without an open menu.
        if (menuButton != nullptr) {
            if (auto* b = _screen->findChild<QAbstractButton*>(QString::fromLatin1(menuButton)))
                b->click();
        }
        // Set last, so settled() stays false through every step above.
        _done = true;
    }

    StateContext _ctx;
    Scene _scene;
    std::unique_ptr<LibraryController> _library;
    LibraryScreen* _screen = nullptr;
    bool _done = false;
};

// Each state is captured at four window sizes, down to 700 wide. The static_casts hold because the
// creator always makes a LibraryState.
ScreenState libraryState(const char* name, Scene scene)
{
    return {QString::fromLatin1(name),
            {QSize(1366, 860), QSize(850, 860), QSize(800, 860), QSize(700, 900)},
            [scene](const StateContext& ctx) -> std::unique_ptr<QWidget> {
                return std::make_unique<LibraryState>(ctx, scene);
            },
            [](QWidget* w) { return static_cast<LibraryState*>(w)->settled(); },
            400,
            [](QWidget* w) { return static_cast<LibraryState*>(w)->picture(); }};
}

// Registration runs during static initialisation; && stops at the first registerState that returns
// false, which leaves the later states unregistered.
const bool registered = registerState(libraryState("library-start", Scene::start))
                        && registerState(libraryState("library-folder", Scene::folder))
                        && registerState(libraryState("library-type-menu", Scene::typeMenu))
                        && registerState(libraryState("library-sort-menu", Scene::sortMenu))
                        && registerState(libraryState("library-error", Scene::error))
                        && registerState(libraryState("library-deep-folder", Scene::deep));

} // namespace
} // namespace quilra::screens
