// The editor page: empty, with one photo, with five photos and the filmstrip, with a current
// photo that cannot be shown, with each tool's stage open, with the Mark stage grown by the
// "Studio" logo's rows, and with the Adjust pane bar scrolled to its end by its arrow.
#include "screen_states.h"

#include "data/settings_store.h"
#include "features/workspace/workspace_controller.h"
#include "features/workspace/workspace_screen.h"
#include "features/workspace/workspace_stage.h"
#include "features/workspace/workspace_tools.h"
#include "platform/async/detach.h"
#include "widgets/adjust_segment_bar.h"
#include "widgets/segment_scroll_cue.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <optional>

namespace quilra::screens {
namespace {

// The page with its controller; the page goes first, as in the running app.
class EditorWindow : public QWidget {
public:
    // `_controller` is declared before `_screen`, so it is initialised first and the screen is
    // built on a controller that already exists.
    explicit EditorWindow(std::unique_ptr<WorkspaceController> controller)
        : _controller(std::move(controller)), _screen(new WorkspaceScreen(*_controller, this))
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(_screen);
    }
    // The screen is deleted here, before the members are destroyed. Otherwise the controller would
    // go first and the QWidget base would delete the screen only afterwards.
    ~EditorWindow() override { delete _screen; }

    WorkspaceController& controller() { return *_controller; }
    WorkspaceScreen& screen() { return *_screen; }

private:
    std::unique_ptr<WorkspaceController> _controller;
    WorkspaceScreen* _screen;
};

std::optional<SettingsStore> loadStore()
{
    std::optional<SettingsStore> store;
    // The lambda is called at once with `store` and detached. The code then waits up to 5000 for
    // the load to fill it, and an empty optional comes back if it has not.
    detach([](std::optional<SettingsStore>& out) -> QCoro::Task<> { out.emplace(co_await SettingsStore::load()); }(store),
           "loading the settings");
    waitUntil([&] { return store.has_value(); }, 5000);
    return store;
}

// A landscape-like picture, for when no camera files are at hand.
QString writeScene(const QString& folder, int i)
{
    // A 1600×1067 scene whose sky, sun and hills shift with `i`, saved as DSC_(1040+i).jpg in the
    // folder at quality 90.
    QImage image(1600, 1067, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 700);
    sky.setColorAt(0, QColor::fromHsv((200 + i * 25) % 360, 120, 200));
    sky.setColorAt(1, QColor::fromHsv((30 + i * 10) % 360, 90, 250));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 236, 190));
    p.drawEllipse(QPointF(400 + i * 180, 300), 90, 90);
    QLinearGradient ground(0, 650, 0, 1067);
    ground.setColorAt(0, QColor::fromHsv((100 + i * 15) % 360, 140, 120));
    ground.setColorAt(1, QColor::fromHsv((90 + i * 15) % 360, 160, 50));
    QPainterPath hills;
    hills.moveTo(0, 760);
    hills.cubicTo(400, 600 + i * 20, 900, 820, 1600, 680);
    hills.lineTo(1600, 1067);
    hills.lineTo(0, 1067);
    p.fillPath(hills, ground);
    p.end();
    const QString path = QStringLiteral("%1/DSC_%2.jpg").arg(folder).arg(1040 + i);
    image.save(path, "JPG", 90);
    return path;
}

QStringList photoPaths(const StateContext& context, int count)
{
    QStringList paths;
    if (!context.fixtures.isEmpty()) {
        const QDir camera(context.fixtures + QStringLiteral("/camera-jpeg"));
        // Fixture camera JPEGs are taken in this order, only those that exist, until `count` paths
        // are listed.
        for (const QString& name : {QStringLiteral("Canon_40D.jpg"), QStringLiteral("DSCN0010.jpg"),
                                    QStringLiteral("Kodak_CX7530.jpg"), QStringLiteral("DSCN0012.jpg"),
                                    QStringLiteral("Fujifilm_FinePix_E500.jpg")}) {
            if (paths.size() < count && camera.exists(name))
                paths << camera.filePath(name);
        }
    }
    const QString folder = context.home + QStringLiteral("/Pictures");
    QDir().mkpath(folder);
    // Generated scenes fill the rest from the current size. For example, with count 5 and three
    // fixtures found, scenes 3 and 4 are written.
    for (int i = int(paths.size()); i < count; ++i)
        paths << writeScene(folder, i);
    return paths;
}

std::unique_ptr<QWidget> buildEditor(const StateContext& context, int photos, std::optional<int> tool)
{
    std::optional<SettingsStore> store = loadStore();
    // With no settings loaded, the factory returns null.
    if (!store)
        return nullptr;
    auto window = std::make_unique<EditorWindow>(std::make_unique<WorkspaceController>(*store));
    window->resize(context.size);
    if (photos > 0) {
        WorkspaceController& c = window->controller();
        // The second argument is the index of the current photo: with more than two photos the
        // third one opens as current, and otherwise the first.
        c.run(c.openPaths(photoPaths(context, photos), photos > 2 ? 2 : 0), "opening photos");
    }
    // The tool is selected straight after the open is started.
    if (tool)
        window->screen().selectTool(*tool);
    return window;
}

// A damaged PNG current among two good photos: the canvas shows its placeholder.
std::unique_ptr<QWidget> buildUnshownPhoto(const StateContext& context)
{
    std::optional<SettingsStore> store = loadStore();
    if (!store)
        return nullptr;
    auto window = std::make_unique<EditorWindow>(std::make_unique<WorkspaceController>(*store));
    window->resize(context.size);
    QStringList paths = photoPaths(context, 2);
    const QString damaged = context.home + QStringLiteral("/Pictures/IMG_2041.png");
    QFile file(damaged);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, '\0'));
    file.close();
    // The damaged file goes in between the two good photos and is opened as the current one, index
    // 1.
    paths.insert(1, damaged);
    WorkspaceController& c = window->controller();
    c.run(c.openPaths(paths, 1), "opening photos");
    return window;
}

bool unshownPhotoShown(QWidget* widget)
{
    const WorkspaceController& c = static_cast<EditorWindow*>(widget)->controller();
    // Ready once the controller is idle and holds a show failure for the current photo.
    return !c.busy() && c.showFailure().has_value();
}

bool photoShown(QWidget* widget)
{
    auto* window = static_cast<EditorWindow*>(widget);
    const auto* stage = window->findChild<StageArea*>(QStringLiteral("stageArea"));
    // Ready only when the controller is idle, a preview image exists, and the stage area is found
    // and not animating.
    return !window->controller().busy() && !window->controller().previewImage().isNull() && stage && !stage->animating();
}

// The photo is shown and the "Studio" logo chosen and decoded, so that the Mark stage holds
// its Size, Opacity and Snap rows.
bool studioMarkShown(QWidget* widget)
{
    auto* window = static_cast<EditorWindow*>(widget);
    return photoShown(widget) && !window->controller().watermarkImage().isNull();
}

// The pane bar's trailing arrow is clicked until the bar shows its last pane.
bool adjustBarAtItsEnd(QWidget* widget)
{
    // Each poll clicks the trailing arrow once and reports not ready. The state becomes ready on
    // the first poll that finds the arrow hidden.
    if (!photoShown(widget))
        return false;
    auto* bar = widget->findChild<AdjustSegmentBar*>(QStringLiteral("adjustPaneBar"));
    if (!bar)
        return false;
    if (bar->trailingCue()->isVisible()) {
        bar->trailingCue()->click();
        return false;
    }
    return true;
}

const std::vector<QSize> editorSizes{QSize(1366, 860), QSize(1000, 800), QSize(1000, 650), QSize(700, 900)};

const bool registered = [] {
    registerState({QStringLiteral("workspace-empty"), editorSizes,
                   [](const StateContext& c) { return buildEditor(c, 0, std::nullopt); }, {}, 300});
    registerState({QStringLiteral("workspace-one-photo"), editorSizes,
                   [](const StateContext& c) { return buildEditor(c, 1, std::nullopt); }, photoShown, 300});
    registerState({QStringLiteral("workspace-five-photos"), editorSizes,
                   [](const StateContext& c) { return buildEditor(c, 5, std::nullopt); }, photoShown, 300});
    registerState({QStringLiteral("workspace-unshown-photo"), editorSizes, buildUnshownPhoto, unshownPhotoShown, 300});
    // One state per listed tool, named from the tool's label in lower case, each with five photos
    // open and that tool selected.
    for (const WorkspaceTool& tool : workspaceTools) {
        const int id = tool.id;
        registerState({QStringLiteral("workspace-tool-%1").arg(QString::fromLatin1(tool.label).toLower()), editorSizes,
                       [id](const StateContext& c) { return buildEditor(c, 5, id); }, photoShown, 400});
    }
    registerState({QStringLiteral("workspace-mark-studio"), editorSizes,
                   [](const StateContext& c) {
                       std::unique_ptr<QWidget> window = buildEditor(c, 5, 4);
                       // The cast gives null when the editor could not be built, and then no logo
                       // is chosen.
                       if (auto* editor = static_cast<EditorWindow*>(window.get())) {
                           WorkspaceController& controller = editor->controller();
                           controller.run(controller.useBundledWatermark(), "Could not choose the logo");
                       }
                       return window;
                   },
                   studioMarkShown, 400});
    registerState({QStringLiteral("workspace-adjust-bar-end"), editorSizes,
                   [](const StateContext& c) { return buildEditor(c, 5, 1); }, adjustBarAtItsEnd, 400});
    return true;
}();

} // namespace
} // namespace quilra::screens
