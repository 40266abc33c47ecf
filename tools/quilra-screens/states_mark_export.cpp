// The Mark and Export tools of the editor: the Mark tab with three saved logos and with none,
// the rename-or-delete sheet and the rename dialog of a saved logo, and the Export tab while
// "Export all" runs (held after its first photo, so the status and the busy line show) and
// without saved logos. Driven by the keyboard: "Export all" running, the focus ring waiting
// on the tab's first control, and "Export current" done, the ring back on it.
#include "screen_states.h"

#include "data/settings_store.h"
#include "data/watermark_store.h"
#include "features/workspace/tabs/watermark_chip.h"
#include "features/workspace/tabs/watermark_tab.h"
#include "features/workspace/tabs/watermark_tab_sheet.h"
#include "features/workspace/workspace_controller.h"
#include "features/workspace/workspace_screen.h"
#include "features/workspace/workspace_stage.h"
#include "features/workspace/workspace_tools.h"
#include "platform/async/detach.h"

#include <QApplication>
#include <QBuffer>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <optional>

namespace quilra::screens {
namespace {

// Decides which logos are saved, which tab is selected and what ready() drives. Mark scenes just
// settle, the rename scenes open the sheet and possibly its dialog, and the export scenes start an
// export by click or by keys.
enum class Scene {
    markEmpty,
    markThree,
    renameSheet,
    renameDialog,
    exporting,
    exportNoLogos,
    exportingByKeys,
    exportedByKeys
};

// Opens the second export's gate never: the export stays on its first saved photo.
class ExportGate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    // Nothing in this file emits it, so an await on it lasts as long as the gate lives.
    void opened();
};

// Writes a 1600x1067 JPEG named DSC_(2210+i) into folder and returns its path. The index i moves
// the hue 30 degrees and the sun 300 px, so i=1 gives hue 235 and the sun at x=820.
QString writeScene(const QString& folder, int i)
{
    QImage image(1600, 1067, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 1067);
    sky.setColorAt(0, QColor::fromHsv((205 + 30 * i) % 360, 110, 190));
    sky.setColorAt(0.65, QColor::fromHsv(28, 110, 240));
    sky.setColorAt(1, QColor::fromHsv(120, 90, 60));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 238, 200));
    p.drawEllipse(QPointF(520 + 300 * i, 420), 90, 90);
    p.end();
    const QString path = QStringLiteral("%1/DSC_%2.jpg").arg(folder).arg(2210 + i);
    image.save(path, "JPG", 90);
    return path;
}

// Draws the letters centred in a rounded outline on a transparent 400x160 canvas and returns PNG
// bytes for the store's addFromBytes.
QByteArray logoPng(const QString& letter, QColor colour)
{
    QImage logo(400, 160, QImage::Format_ARGB32_Premultiplied);
    logo.fill(Qt::transparent);
    QPainter p(&logo);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 10));
    p.drawRoundedRect(QRectF(8, 8, 384, 144), 24, 24);
    QFont font = p.font();
    font.setPixelSize(96);
    font.setBold(true);
    p.setFont(font);
    p.drawText(logo.rect(), Qt::AlignCenter, letter);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "PNG");
    return bytes;
}

// The library as the state needs it, whatever earlier states of the run left in the home:
// empty, or the three logos, written before the controller reads it.
void resetLogos(bool three)
{
    // The store is shared into the coroutine, which keeps it alive for as long as the detached
    // task runs.
    auto store = std::make_shared<WatermarkStore>();
    bool done = false;
    detach(
        [](std::shared_ptr<WatermarkStore> s, bool withLogos, bool& finished) -> QCoro::Task<> {
            // Deletes every existing entry first, so the library is empty before any logo is
            // added.
            for (const WatermarkLibraryEntry& entry : co_await s->list())
                co_await s->delete_(entry.id);
            // The constructor later selects the library's front entry, and showSheet acts on the
            // entry at index 1.
            if (withLogos) {
                co_await s->addFromBytes(logoPng(QStringLiteral("A"), QColor(255, 255, 255)), QStringLiteral(".png"),
                                         QStringLiteral("Company A"));
                co_await s->addFromBytes(logoPng(QStringLiteral("B"), QColor(240, 200, 120)), QStringLiteral(".png"),
                                         QStringLiteral("Company B"));
                co_await s->addFromBytes(logoPng(QStringLiteral("NS"), QColor(200, 220, 255)), QStringLiteral(".png"),
                                         QStringLiteral("Night street series, 2026"));
            }
            // The flag waitUntil polls, set only after every deletion and addition has finished.
            finished = true;
        }(store, three, done),
        "preparing the watermark library");
    waitUntil([&] { return done; }, 5000);
}

// Runs the asynchronous load to completion for the constructor. If waitUntil gives up first, the
// optional comes back empty.
std::optional<SettingsStore> loadStore()
{
    std::optional<SettingsStore> store;
    detach([](std::optional<SettingsStore>& out) -> QCoro::Task<> { out.emplace(co_await SettingsStore::load()); }(store),
           "loading the settings");
    waitUntil([&] { return store.has_value(); }, 5000);
    return store;
}

class MarkExportWindow : public QWidget {
public:
    // Everything is done synchronously, so the settings, logos, controller and opened photos are
    // in place when the widget is returned.
    MarkExportWindow(const StateContext& context, Scene scene) : _scene(scene)
    {
        std::optional<SettingsStore> store = loadStore();
        // Without settings no controller is made, and ready() then returns true at once, so the
        // state is captured empty instead of waiting.
        if (!store)
            return;
        // Only the two no-logo scenes start from an empty library.
        const bool logos = scene != Scene::markEmpty && scene != Scene::exportNoLogos;
        resetLogos(logos);
        WorkspaceWorkers workers = WorkspaceWorkers::production();
        // For the two running scenes, every compose after the first awaits the gate's opened
        // signal. As nothing emits it, the export saves one photo and then stays busy. The counter
        // is a shared_ptr, so every copy of the function object shares one count.
        if (scene == Scene::exporting || scene == Scene::exportingByKeys) {
            auto compose = workers.composeJpeg;
            workers.composeJpeg = [compose, gate = QPointer<ExportGate>(&_gate),
                                   calls = std::make_shared<int>(0)](ComposeRequest request) -> QCoro::Task<QByteArray> {
                // (*calls)++ > 0 is false only for the first call: call 0 passes straight through
                // and call 1 waits. Once the gate is gone, no call is held.
                if ((*calls)++ > 0 && gate)
                    co_await qCoro(gate.data(), &ExportGate::opened);
                co_return co_await compose(std::move(request));
            };
        }
        _controller = std::make_unique<WorkspaceController>(*store, std::move(workers));
        _screen = new WorkspaceScreen(*_controller, this);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(_screen);
        resize(context.size);

        const QString folder = context.home + QStringLiteral("/Pictures");
        QDir().mkpath(folder);
        // Two photos, so an export of all of them has a second compose to hold.
        const QStringList photos{writeScene(folder, 0), writeScene(folder, 1)};
        _controller->run(_controller->openPaths(photos, 0), "opening photos");
        // Waits for the opening to finish and for the library to hold exactly the number of logos
        // written, 3 or 0, so a count left by an earlier state doesn't pass.
        waitUntil([&] { return !_controller->busy() && _controller->watermarkLibrary().size() == (logos ? 3 : 0); }, 8000);
        if (logos) {
            // Selects the front saved logo and waits until its image has loaded.
            _controller->run(_controller->selectWatermarkLibrary(_controller->watermarkLibrary().front().id), "choosing");
            waitUntil([&] { return !_controller->watermarkImage().isNull(); }, 5000);
        } else {
            _controller->run(_controller->clearWatermark(), "clearing the logo");
        }
        const bool exportTool = scene == Scene::exporting || scene == Scene::exportNoLogos
            || scene == Scene::exportingByKeys || scene == Scene::exportedByKeys;
        _screen->selectTool(exportTool ? exportToolId : markToolId);
    }
    // Deleted here because the members are destroyed before the QWidget base would delete its
    // children, and the screen refers to _controller.
    ~MarkExportWindow() override { delete _screen; }

    // Steps that need the window on screen: the sheet, the dialog, the export.
    bool ready()
    {
        if (!_controller)
            return true;
        const auto* stage = findChild<StageArea*>(QStringLiteral("stageArea"));
        // Nothing is driven until a preview exists and the stage has stopped animating, so clicks
        // and keys land on a still layout.
        if (_controller->previewImage().isNull() || !stage || stage->animating())
            return false;
        switch (_scene) {
        case Scene::markEmpty:
        case Scene::markThree:
        case Scene::exportNoLogos:
            return !_controller->busy();
        case Scene::renameSheet:
        case Scene::renameDialog:
            return showSheet();
        case Scene::exporting:
            // ready() is polled repeatedly, so _exportStarted keeps the click to one.
            if (!_exportStarted) {
                auto* all = findChild<QPushButton*>(QStringLiteral("exportAll"));
                if (!all || !all->isEnabled())
                    return false;
                all->click();
                _exportStarted = true;
            }
            // Settles while the export is still busy and the status begins with "Saved", which
            // puts it after the first photo and before the held second one.
            return _controller->busy() && _controller->status().value_or(QString()).startsWith(QStringLiteral("Saved"));
        case Scene::exportingByKeys:
            if (!_exportStarted && !pressSpaceOn("exportAll"))
                return false;
            return _controller->busy() && _controller->status().value_or(QString()).startsWith(QStringLiteral("Saved"));
        case Scene::exportedByKeys:
            if (!_exportStarted && !pressSpaceOn("exportCurrent"))
                return false;
            // Export current has no gate in this scene, so it settles once the controller is no
            // longer busy and the status begins with "Saved".
            return !_controller->busy() && _controller->status().value_or(QString()).startsWith(QStringLiteral("Saved"));
        }
        return true;
    }

private:
    // Tabs to the button as a user does (Tab reaches it with its ring) and presses Space.
    bool pressSpaceOn(const char* name)
    {
        // A missing or disabled button returns false, so ready() tries again on its next poll.
        auto* button = findChild<QPushButton*>(QString::fromLatin1(name));
        if (!button || !button->isEnabled())
            return false;
        // The window is made active first, since focus doesn't take in an inactive window; if the
        // button still lacks focus, no key is sent.
        QApplication::setActiveWindow(window());
        button->setFocus(Qt::TabFocusReason);
        if (!button->hasFocus())
            return false;
        // A press followed by a release, as a real key arrives; a QPushButton clicks when Space is
        // released.
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QApplication::sendEvent(button, &down);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QApplication::sendEvent(button, &up);
        // Set here so that a later poll doesn't press the button again while the export runs.
        _exportStarted = true;
        return true;
    }

    // Spread over several polls. The first emits the chip's long press and returns false, so the
    // sheet gets a pass of the event loop to appear. renameSheet then settles on a visible sheet,
    // while renameDialog clicks Rename once and settles on a visible dialog.
    bool showSheet()
    {
        auto* tab = findChild<WatermarkTab*>();
        // At least two entries are needed because the chip at index 1 is used.
        if (!tab || _controller->watermarkLibrary().size() < 2)
            return false;
        if (!_sheetOpened) {
            Q_EMIT tab->libraryChip(_controller->watermarkLibrary().at(1).id)->longPressed();
            _sheetOpened = true;
            return false;
        }
        auto* sheet = findChild<LogoSheet*>();
        if (_scene == Scene::renameSheet)
            return sheet && sheet->isVisible();
        if (sheet && !_renameChosen) {
            sheet->findChild<QAbstractButton*>(QStringLiteral("logoSheetRename"))->click();
            _renameChosen = true;
        }
        auto* dialog = findChild<RenameLogoDialog*>();
        return dialog && dialog->isVisible();
    }

    Scene _scene;
    // Declared before _controller, so it's destroyed after it; the compose wrapper also holds it
    // through a QPointer.
    ExportGate _gate;
    std::unique_ptr<WorkspaceController> _controller;
    WorkspaceScreen* _screen = nullptr;
    bool _exportStarted = false;
    bool _sheetOpened = false;
    bool _renameChosen = false;
};

ScreenState state(const char* name, Scene scene)
{
    ScreenState s{QString::fromLatin1(name), {QSize(1366, 860), QSize(700, 900)},
                  [scene](const StateContext& context) -> std::unique_ptr<QWidget> {
                      return std::make_unique<MarkExportWindow>(context, scene);
                  },
                  [](QWidget* w) { return static_cast<MarkExportWindow*>(w)->ready(); }, 400};
    // Only the rename-dialog state replaces the default grab with grabWithDialogs.
    if (scene == Scene::renameDialog)
        s.grab = grabWithDialogs;
    return s;
}

// && stops at the first registerState that returns false, which leaves the later states
// unregistered.
const bool registered = registerState(state("mark-no-logos", Scene::markEmpty))
    && registerState(state("mark-three-logos", Scene::markThree))
    && registerState(state("mark-rename-sheet", Scene::renameSheet))
    && registerState(state("mark-rename-dialog", Scene::renameDialog))
    && registerState(state("export-running", Scene::exporting))
    && registerState(state("export-no-logos", Scene::exportNoLogos))
    && registerState(state("export-focus-running", Scene::exportingByKeys))
    && registerState(state("export-focus-done", Scene::exportedByKeys));

} // namespace
} // namespace quilra::screens

#include "states_mark_export.moc"
