/*
 * Tests the workspace screen in two ways: table-driven checks of the plain view-state,
 * canvas-wiring and status-bar logic, then a real WorkspaceScreen on the fixture's controller,
 * found and driven through child object names. WorkspaceScreenTest creates the controller on first
 * use and builds a new screen on each screen() call, so widgets found earlier belong to the screen
 * they came from. Most screen tests start controller work, then wait with runUntil or await until
 * the widgets have synced. The window size picks the layout: 1000 × 800 puts the stage at the
 * bottom, 1200 × 900 at the side, and 700 × 900 and 1000 × 650 are the compact cases.
 */
#include "features/workspace/workspace_fixture.h"

#include "features/workspace/filmstrip.h"
#include "features/workspace/preview_canvas.h"
#include "features/workspace/unshown_photo.h"
#include "features/workspace/workspace_preview_pane.h"
#include "features/workspace/workspace_screen.h"
#include "features/workspace/workspace_stage.h"
#include "features/workspace/workspace_status_bar.h"
#include "features/workspace/workspace_tool_rail.h"
#include "widgets/adjust_segment_bar.h"
#include "widgets/segment_pill.h"
#include "widgets/segment_scroll_cue.h"

#include <QAbstractButton>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace quilra;
using namespace quilra::test;

namespace {

class WorkspaceScreenTest : public WorkspaceTest {
protected:
    // Each call replaces the previous screen, so pointers taken from an earlier call must not be
    // used after it; the controller is kept, so photos already opened stay loaded.
    WorkspaceScreen& screen(QSize size = QSize(1000, 800))
    {
        if (!controller)
            make();
        // Assigning to the unique_ptr destroys the old screen before the new one is shown, so
        // findChild in child() can only find widgets of the newest screen.
        _screen = std::make_unique<WorkspaceScreen>(*controller);
        _screen->resize(size);
        _screen->show();
        return *_screen;
    }

    template<typename T>
    T* child(const char* name) const
    {
        // The lookup is recursive over the whole screen. A missing name is reported as a test
        // failure that carries the name, but the null pointer is still returned to the caller.
        T* w = _screen->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
    // Rail cells are named by tool id, so tapTool(2) clicks the widget named toolRailCell2.
    void tapTool(int id) { click(child<ToolRailCell>(qPrintable(QStringLiteral("toolRailCell%1").arg(id)))); }
    // This is null while no tool is open, so tests use it to check both that a stage exists and
    // which one it is.
    ToolStage* stage() const { return _screen->findChild<StageArea*>(QStringLiteral("stageArea"))->stage(); }
    QString stageKey() const { return stage() ? stage()->key() : QString(); }

    void drop(const QList<QUrl>& urls)
    {
        // The mime data lives only for these two synchronous sends and is deleted once both have
        // been delivered.
        auto* mime = new QMimeData;
        mime->setUrls(urls);
        // The enter makes the screen the drag's target; the drop goes to the target.
        QWidget* target = child<QWidget>("dropTarget");
        QDragEnterEvent enter(target->rect().center(), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        // A drag-enter that is not accepted would mean the drop is not taken, so this check
        // catches a refused drag before the drop result is judged.
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent event(QPointF(target->rect().center()), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
        delete mime;
    }

    // This keeps the screen alive between helper calls until screen() replaces it or the fixture
    // is destroyed.
    std::unique_ptr<WorkspaceScreen> _screen;
};

} // namespace

TEST(WorkspaceViewState, ToolSelectionTogglesAndClearsMaskMode)
{
    // Each step is one tap plus the state expected right after it.
    struct Step {
        int tap;          // -1: "Done"
        bool maskPane;    // pane reported after the tap (only the Adjust tab reports one)
        // Expected selected tool after the step; nullopt means no stage is open.
        std::optional<int> tool;
        bool maskMode;
    };
    const std::vector<std::vector<Step>> runs = {
        {{2, false, 2, false}, {2, false, std::nullopt, false}},                       // tap again closes
        {{2, false, 2, false}, {4, false, 4, false}},                                   // another tool switches
        {{1, true, 1, true}, {0, false, 0, false}, {1, false, 1, false}},               // Crop ends mask editing
        {{1, true, 1, true}, {1, false, std::nullopt, false}},                          // closing Adjust ends it
        {{1, true, 1, true}, {-1, false, std::nullopt, false}},                         // so does "Done"
    };
    for (std::size_t r = 0; r < runs.size(); ++r) {
        // Each run starts from a fresh state, so no run depends on the one before.
        WorkspaceViewState view;
        for (std::size_t s = 0; s < runs[r].size(); ++s) {
            const Step& step = runs[r][s];
            if (step.tap < 0)
                view.done();
            else
                view.selectTool(step.tap);
            // This stands in for the Adjust body reporting its mask pane. It is applied after the
            // tap, so the next tap tests how mask mode is cleared. Run 3: tapping 1 and then
            // reporting sets tool 1 with mask mode on, tapping 0 gives tool 0 with mask mode off,
            // and tapping 1 again gives tool 1 with mask mode still off because nothing reported.
            if (step.maskPane)
                view.maskMode = true;
            EXPECT_EQ(view.selectedTool, step.tool) << "run " << r << " step " << s;
            EXPECT_EQ(view.maskMode, step.maskMode) << "run " << r << " step " << s;
        }
    }
}

TEST(WorkspaceCanvasWiring, LogoDragMaskCallbackAndGuideMask)
{
    AdjustConfig noMasks;
    AdjustConfig masks;
    LocalMask a;
    a.id = QStringLiteral("a");
    LocalMask b;
    b.id = QStringLiteral("b");
    masks.masks = {a, b};
    WatermarkConfig logo;
    logo.source = WatermarkSource::bundled;
    WatermarkConfig noLogo;
    noLogo.source = WatermarkSource::none;

    // Inputs are the selected tool, mask mode, chosen mask id and the configs; the outputs are
    // watermark drag, mask editing and the mask the guide outlines.
    struct Case {
        const char* what;
        std::optional<int> tool;
        bool maskMode;
        std::optional<QString> maskId;
        const AdjustConfig* adjust;
        const WatermarkConfig* watermark;
        bool drag;
        bool maskEdit;
        std::optional<QString> guide;
    };
    // Tool 0 is Crop and tool 1 is Adjust. The logo can be dragged only when no tool is open, or
    // Adjust is open without mask mode, or mask mode is left over under another tool. While masks
    // are being edited, the guide shows the chosen mask, falls back to the first mask when the id
    // is missing or stale, and shows none when there are no masks.
    const Case cases[] = {
        {"no tool, logo", std::nullopt, false, std::nullopt, &masks, &logo, true, false, std::nullopt},
        {"no tool, no logo", std::nullopt, false, std::nullopt, &masks, &noLogo, false, false, std::nullopt},
        {"cropping", 0, false, std::nullopt, &masks, &logo, false, false, std::nullopt},
        {"Adjust, not on masks", 1, false, QStringLiteral("b"), &masks, &logo, true, false, std::nullopt},
        {"mask editing, chosen b", 1, true, QStringLiteral("b"), &masks, &logo, false, true, QStringLiteral("b")},
        {"mask editing, none chosen", 1, true, std::nullopt, &masks, &logo, false, true, QStringLiteral("a")},
        {"mask editing, stale id", 1, true, QStringLiteral("gone"), &masks, &logo, false, true, QStringLiteral("a")},
        {"mask editing, no masks", 1, true, QStringLiteral("b"), &noMasks, &logo, false, true, std::nullopt},
        {"mask mode under another tool", 3, true, std::nullopt, &masks, &logo, true, false, std::nullopt},
    };
    for (const Case& c : cases) {
        WorkspaceViewState view;
        view.selectedTool = c.tool;
        view.maskMode = c.maskMode;
        view.selectedMaskId = c.maskId;
        const CanvasWiring w = canvasWiring(*c.adjust, *c.watermark, view);
        EXPECT_EQ(w.watermarkDrag, c.drag) << c.what;
        EXPECT_EQ(w.maskEdit, c.maskEdit) << c.what;
        // Only ids are compared, so the cases check which mask is guided, not a copy of its
        // contents.
        EXPECT_EQ(w.guideMask ? std::optional<QString>(w.guideMask->id) : std::nullopt, c.guide) << c.what;
    }
}

TEST(WorkspaceStatusBar, ErrorWinsOverStatusAndReadyIsTheFallback)
{
    struct Case {
        std::optional<QString> error;
        std::optional<QString> status;
        QString text;
        bool isError;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, QStringLiteral("Ready"), false},
        {std::nullopt, QStringLiteral("3 photos in editor"), QStringLiteral("3 photos in editor"), false},
        {QStringLiteral("Export failed: disk full"), QStringLiteral("Saved a.jpg (1/3)"),
         QStringLiteral("Export failed: disk full"), true},
        {QStringLiteral("Could not open photos: x"), std::nullopt, QStringLiteral("Could not open photos: x"), true},
        {std::nullopt, QStringLiteral("Exported 1 photo"), QStringLiteral("Exported 1 photo"),
         false}, // error cleared again
    };
    WorkspaceStatusBar bar; // one bar through every case: each state follows the one before
    for (const Case& c : cases) {
        // When both are set, the error is shown; when neither is set, the bar falls back to
        // "Ready".
        bar.sync(c.error, c.status);
        EXPECT_EQ(bar.text(), c.text);
        EXPECT_EQ(bar.showsError(), c.isError) << qPrintable(c.text);
    }
}

TEST_F(WorkspaceScreenTest, RailOpensSwitchesAndClosesAFreshStagePerToolAndLayout)
{
    WorkspaceScreen& s = screen(QSize(1000, 800));
    EXPECT_EQ(stage(), nullptr);

    tapTool(2);
    ASSERT_NE(stage(), nullptr);
    // The key is the layout followed by the tool id, so a 1000 × 800 screen gives bottom-2.
    EXPECT_EQ(stageKey(), QStringLiteral("bottom-2"));
    EXPECT_EQ(stage()->findChild<QLabel*>(QStringLiteral("stageTitle"))->text(), QStringLiteral("Caption"));

    tapTool(4);
    EXPECT_EQ(stageKey(), QStringLiteral("bottom-4"));
    EXPECT_EQ(stage()->findChild<QLabel*>(QStringLiteral("stageTitle"))->text(), QStringLiteral("Mark"));

    // A change of layout replaces the stage, even for the same tool.
    QPointer<ToolStage> bottom = stage();
    // At 1200 × 900 the side layout applies. The same tool gets a new stage, and the QPointer
    // turning null shows the bottom stage was destroyed.
    s.resize(1200, 900);
    EXPECT_EQ(stageKey(), QStringLiteral("side-4"));
    EXPECT_TRUE(bottom.isNull());
    // The side stage has a fixed width of 320, the width the Adjust pane test below relies on.
    EXPECT_EQ(stage()->width(), 320);

    // Tapping the tool that is already open closes its stage and clears the selection.
    tapTool(4);
    EXPECT_EQ(stage(), nullptr);
    EXPECT_FALSE(s.viewState().selectedTool.has_value());

    tapTool(0);
    // The Done button in the stage header closes the stage just as tapping the tool again does.
    click(stage()->findChild<QAbstractButton*>(QStringLiteral("stageDoneButton")));
    EXPECT_EQ(stage(), nullptr);
}

TEST_F(WorkspaceScreenTest, ToolBodiesPlugInAndTheAdjustBodyDrivesMaskEditing)
{
    make();
    std::optional<ToolBodyContext> seen;
    WorkspaceScreen& s = screen(QSize(1200, 900));
    // The factory runs when the stage for tool 1 opens. It receives the context at that moment,
    // which is why the mask id is set before the tap.
    s.setToolBody(1, [&](const ToolBodyContext& context) {
        seen.emplace(context);
        auto* body = new QWidget;
        body->setObjectName(QStringLiteral("adjustBody"));
        return body;
    });
    open(photos(1));
    s.setSelectedMaskId(QStringLiteral("m1"));
    tapTool(1);
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->toolId, 1);
    // The mask id chosen before opening reaches the body through the context.
    EXPECT_EQ(seen->selectedMaskId, QStringLiteral("m1"));
    EXPECT_NE(stage()->findChild<QWidget*>(QStringLiteral("adjustBody")), nullptr);

    auto* canvas = child<PreviewCanvas>("previewCanvas");
    EXPECT_FALSE(canvas->inputs().maskEditing);
    // This calls the context's callback as the Adjust body would on switching to its mask pane,
    // which turns on mask editing in the canvas.
    seen->onPaneChanged(true);
    EXPECT_TRUE(canvas->inputs().maskEditing);
    QPointer<ToolStage> adjustStage = stage();
    tapTool(0); // Crop: mask editing ends, the canvas crops
    EXPECT_TRUE(adjustStage.isNull());
    EXPECT_FALSE(s.viewState().maskMode);
    EXPECT_FALSE(canvas->inputs().maskEditing);
    EXPECT_TRUE(canvas->inputs().cropEditing);
}

TEST_F(WorkspaceScreenTest, QuickExportNeedsACurrentPhotoAndAnIdleController)
{
    make();
    screen();
    auto* quickExport = child<QToolButton>("quickExportButton");
    auto* openPhotos = child<QToolButton>("openPhotosButton");
    EXPECT_FALSE(controller->busy());
    EXPECT_FALSE(quickExport->isEnabled()) << "no current photo, though idle";
    EXPECT_TRUE(openPhotos->isEnabled());

    // With hold set, the decode that starts waits until it is released, which keeps the controller
    // busy long enough to check every control.
    fakes.decode.hold = true;
    auto opening = start(controller->openPaths(photos(2), 0));
    // A count of 1 means the opening has reached its first decode and is holding there.
    ASSERT_TRUE(runUntil([&] { return fakes.decode.count() == 1; }));
    EXPECT_TRUE(controller->busy());
    EXPECT_FALSE(quickExport->isEnabled()) << "busy";
    EXPECT_FALSE(openPhotos->isEnabled());
    EXPECT_FALSE(child<QWidget>("workspaceEmptyState")->isEnabled());
    EXPECT_TRUE(child<QWidget>("workspaceBusyBar")->isVisible());
    // Releasing decode 0 lets the opening finish; the controls must become enabled again without
    // any other input.
    fakes.decode.release(0);
    ASSERT_TRUE(runUntil([&] { return opening.done(); }));
    EXPECT_TRUE(quickExport->isEnabled());
    EXPECT_TRUE(openPhotos->isEnabled());
    EXPECT_FALSE(child<QWidget>("workspaceBusyBar")->isVisible());
}

TEST_F(WorkspaceScreenTest, EmptyStateClickPicksPhotosOnlyWhileIdle)
{
    make();
    screen();
    const QString a = photo(QStringLiteral("a.jpg"), "photo a");
    // The chooser is preset to a.jpg, so a click that did open it would add a photo that the count
    // checks below would catch.
    chooser.files = {QUrl::fromLocalFile(a)};
    auto* empty = child<QWidget>("workspaceEmptyState");
    ASSERT_TRUE(child<PreviewPane>("previewPane")->showsEmptyState());

    // Busy with another opening that holds at its decode: the click does nothing.
    fakes.decode.hold = true;
    auto opening = start(controller->openPaths({photo(QStringLiteral("b.jpg"), "photo b")}, 0));
    ASSERT_TRUE(runUntil([&] { return fakes.decode.count() == 1; }));
    click(empty);
    // The chooser gets 30 ms to react to the click. The later check that only b.jpg is loaded
    // proves the busy click was ignored.
    spinFor(std::chrono::milliseconds(30));
    fakes.decode.release(0);
    ASSERT_TRUE(runUntil([&] { return opening.done(); }));
    ASSERT_EQ(controller->photos().size(), 1u);
    EXPECT_FALSE(child<PreviewPane>("previewPane")->showsEmptyState());

    // Idle and without a photo again (nothing readable): the click opens the chooser.
    open({dir.file(QStringLiteral("missing.jpg"))});
    ASSERT_TRUE(child<PreviewPane>("previewPane")->showsEmptyState());
    fakes.decode.hold = false;
    click(empty);
    ASSERT_TRUE(runUntil([&] { return controller->photos().size() == 1 && !controller->busy(); }));
    EXPECT_EQ(controller->photos()[0]->name, QStringLiteral("a.jpg"));
}

TEST_F(WorkspaceScreenTest, AnUndecodableCurrentPhotoShowsItsPlaceholderAndWhy)
{
    make();
    screen();
    auto* pane = child<PreviewPane>("previewPane");
    // The fixture's file contents pick the outcome here: broken.png does not decode and becomes
    // current as the first photo, while fine.jpg does decode.
    open({photo(QStringLiteral("broken.png"), "undecodable"), photo(QStringLiteral("fine.jpg"), "photo fine")});

    EXPECT_TRUE(pane->showsUnshownPhoto());
    EXPECT_FALSE(pane->showsEmptyState());
    auto* placeholder = child<UnshownPhoto>("workspaceUnshownPhoto");
    EXPECT_TRUE(placeholder->isVisible());
    EXPECT_EQ(placeholder->name(), QStringLiteral("broken.png"));
    const QString why = QStringLiteral("Could not show broken.png: Damaged photo data");
    EXPECT_EQ(child<WorkspaceStatusBar>("workspaceStatusBar")->text(), why);

    // Selecting the decodable photo replaces both the placeholder and the failure text; selecting
    // photo 0 again brings the placeholder back.
    await(controller->selectPhoto(1));
    EXPECT_FALSE(pane->showsUnshownPhoto());
    EXPECT_TRUE(pane->canvas()->isVisible());
    EXPECT_EQ(child<WorkspaceStatusBar>("workspaceStatusBar")->text(), QStringLiteral("2 photos in editor"));
    await(controller->selectPhoto(0));
    EXPECT_TRUE(pane->showsUnshownPhoto());
}

TEST_F(WorkspaceScreenTest, FilmstripForTwoOrMorePhotosPlacedByLayout)
{
    make();
    WorkspaceScreen& s = screen(QSize(1000, 800));
    auto* strip = child<Filmstrip>("filmstrip");
    auto* preview = child<QWidget>("previewPane");
    auto* rail = child<QWidget>("toolRail");
    open(photos(1));
    // With a single photo the filmstrip stays hidden; it only shows from two photos on.
    EXPECT_FALSE(strip->isVisible());

    open(photos(2));
    ASSERT_TRUE(strip->isVisible());
    EXPECT_EQ(strip->model()->rowCount(), 2);
    // Bottom layout: below the preview, above the (closed) stage area and the rail.
    EXPECT_EQ(strip->geometry().top(), preview->geometry().bottom() + 1);
    EXPECT_EQ(strip->geometry().bottom() + 1, rail->geometry().top());
    tapTool(3);
    // With tool 3 open, the strip sits on the stage area's container rather than directly on the
    // rail.
    EXPECT_EQ(strip->geometry().bottom() + 1, stage()->parentWidget()->geometry().top());

    // Side layout: full width above the rail, below preview and stage.
    s.resize(1200, 900);
    // In the side layout the strip spans the full 1200 width, below both the preview and the side
    // stage.
    EXPECT_EQ(strip->width(), 1200);
    EXPECT_EQ(strip->geometry().bottom() + 1, rail->geometry().top());
    EXPECT_EQ(preview->geometry().bottom() + 1, strip->geometry().top());
    EXPECT_EQ(stage()->parentWidget()->geometry().bottom() + 1, strip->geometry().top());
}

TEST_F(WorkspaceScreenTest, ClickingAnyChipSelectsItsPhotoTheCurrentOneIncluded)
{
    make();
    screen(QSize(1000, 800));
    open(photos(3));
    auto* strip = child<Filmstrip>("filmstrip");
    auto clickChip = [&](int row) {
        const QRect r = strip->visualRect(strip->model()->index(row, 0));
        QTest::mouseClick(strip->viewport(), Qt::LeftButton, {}, r.center());
    };
    clickChip(2);
    ASSERT_TRUE(runUntil(
        [&] { return controller->index() == 2 && sourceOf(controller->previewImage()) == QStringLiteral("photo 2"); }));
    EXPECT_TRUE(strip->model()->index(2, 0).data(FilmstripModel::selectedRole).toBool());
    EXPECT_FALSE(strip->model()->index(0, 0).data(FilmstripModel::selectedRole).toBool());

    const std::size_t decodes = fakes.decode.count();
    // Clicking the chip of the current photo is not ignored: it selects that photo again, which
    // triggers exactly one more decode.
    clickChip(2);
    EXPECT_TRUE(runUntil([&] { return fakes.decode.count() == decodes + 1; })) << "the current photo is decoded again";
}

TEST_F(WorkspaceScreenTest, StatusBarHiddenOnlyWhenCompactWithAToolOpen)
{
    struct Case {
        QSize size;
        std::optional<int> tool;
        bool shown;
    };
    // Only the compact sizes, 1000 × 650 and 700 × 900, hide the status bar, and only while a tool
    // is open; 1000 × 800 and 1200 × 900 keep it in every case.
    const Case cases[] = {
        {QSize(1000, 650), std::nullopt, true}, {QSize(1000, 650), 2, false}, {QSize(700, 900), 5, false},
        {QSize(700, 900), std::nullopt, true},  {QSize(1000, 800), 2, true},  {QSize(1200, 900), 0, true},
    };
    make();
    for (const Case& c : cases) {
        // Each case gets a new screen on the same controller, so the tool chosen in one case does
        // not carry over to the next.
        WorkspaceScreen& s = screen(c.size);
        if (c.tool)
            s.selectTool(*c.tool);
        EXPECT_EQ(child<QWidget>("workspaceStatusBar")->isVisible(), c.shown) << c.size.width() << "x" << c.size.height();
    }
}

TEST_F(WorkspaceScreenTest, PhoneToolbarHasTheTitleAndHelpButNoFolderAction)
{
    make();
    struct Case {
        QSize size;
        bool phone;
        int toolbarHeight;
    };
    // 700 × 900 is the phone layout, with a 48 toolbar. The two 1000-wide sizes give toolbars of
    // 44 and 52.
    for (const Case& c : {Case{QSize(700, 900), true, 48}, Case{QSize(1000, 650), false, 44}, Case{QSize(1000, 800), false, 52}}) {
        screen(c.size);
        EXPECT_EQ(child<QLabel>("workspaceTitle")->isVisible(), c.phone);
        EXPECT_EQ(child<QWidget>("workspaceLogo")->isVisible(), !c.phone);
        EXPECT_EQ(child<QToolButton>("openFolderButton")->isVisible(), !c.phone);
        EXPECT_EQ(child<QToolButton>("helpButton")->isVisible(), c.phone);
        EXPECT_EQ(child<QWidget>("workspaceToolbar")->height(), c.toolbarHeight);
        EXPECT_EQ(child<QToolButton>("quickExportButton")->toolTip(), QStringLiteral("Quick export"));
    }
}

TEST_F(WorkspaceScreenTest, DropOfMixedItemsAppendsEveryPhotoInDropOrder)
{
    make();
    screen();
    open({photo(QStringLiteral("first.jpg"), "photo first")});
    const QString folder = dir.mkdir(QStringLiteral("drop"));
    dir.write(QStringLiteral("drop/y.jpg"), "photo y");
    dir.write(QStringLiteral("drop/x.png"), "photo x");
    dir.write(QStringLiteral("drop/notes.txt"), "text");
    const QString single = photo(QStringLiteral("single.jpg"), "photo single");
    // The drop mixes a single file, a non-local URL, a folder and a text file. Only photos count:
    // single.jpg, then the folder's x.png and y.jpg in name order. The https URL and notes.txt add
    // nothing, giving four photos with first.jpg.
    drop({QUrl::fromLocalFile(single), QUrl(QStringLiteral("https://example.org/a.jpg")), QUrl::fromLocalFile(folder),
          QUrl::fromLocalFile(dir.file(QStringLiteral("drop/notes.txt")))});
    ASSERT_TRUE(runUntil([&] { return controller->photos().size() == 4 && !controller->busy(); }));
    QStringList names;
    for (const auto& p : controller->photos())
        names << p->name;
    EXPECT_EQ(names,
              QStringList({QStringLiteral("first.jpg"), QStringLiteral("single.jpg"), QStringLiteral("x.png"),
                           QStringLiteral("y.jpg")}));
    // Dropped photos are appended after first.jpg, and the first of them, at index 1, becomes
    // current.
    EXPECT_EQ(controller->index(), 1) << "the first dropped photo becomes current";
    EXPECT_EQ(child<WorkspaceStatusBar>("workspaceStatusBar")->text(), QStringLiteral("4 photos in editor"));
}

TEST_F(WorkspaceScreenTest, AnAdjustmentTickLeavesFilmstripAndToolbarAlone)
{
    make();
    screen();
    open(photos(5));
    auto* strip = child<Filmstrip>("filmstrip");
    // The three spies together catch any rebuild or cell update of the filmstrip model caused by
    // the adjustment.
    QSignalSpy reset(strip->model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(strip->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy data(strip->model(), &QAbstractItemModel::dataChanged);

    // Counts every state change of the toolbar's buttons.
    struct Watch : QObject {
        int events = 0;
        // Returning false only counts the event and lets it through, so the buttons behave as
        // usual.
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::EnabledChange || e->type() == QEvent::ToolTipChange || e->type() == QEvent::Hide
                || e->type() == QEvent::Show)
                ++events;
            return false;
        }
    } watch;
    for (auto* b : child<QWidget>("workspaceToolbar")->findChildren<QToolButton*>())
        b->installEventFilter(&watch);

    AdjustConfig adjust = controller->adjust();
    adjust.exposure = 0.3;
    const int before = notifications;
    await(controller->updateAdjust(adjust));
    EXPECT_GT(notifications, before);
    // An exposure change must reach the canvas without touching the filmstrip model or the toolbar
    // buttons, even though changed fired.
    EXPECT_EQ(reset.count() + inserted.count() + data.count(), 0);
    EXPECT_EQ(watch.events, 0);
    EXPECT_DOUBLE_EQ(child<PreviewCanvas>("previewCanvas")->inputs().adjust.exposure, 0.3)
        << "the canvas does follow";
}

TEST_F(WorkspaceScreenTest, BottomStageFadesInAndOutWhileTheSideStageSwitchesAtOnce)
{
    make();
    WorkspaceScreen& s = screen(QSize(1000, 800));
    auto* area = child<StageArea>("stageArea");
    tapTool(2);
    EXPECT_TRUE(area->animating()) << "the stage fades in";
    ASSERT_TRUE(runUntil([&] { return !area->animating(); }, std::chrono::milliseconds(1000)));
    const int openHeight = area->height();
    // Once the fade-in has ended, the area is taller than a bare stage header, so the body has
    // been given room.
    EXPECT_GT(openHeight, ToolStage::headerHeight);

    tapTool(2);
    EXPECT_EQ(area->stage(), nullptr);
    EXPECT_TRUE(area->fading()) << "the closed stage fades out";
    EXPECT_TRUE(area->isVisible());
    // While fading out, the area keeps its full open height and stays visible, so the preview does
    // not jump until the fade ends.
    EXPECT_EQ(area->height(), openHeight) << "and keeps its room meanwhile";
    ASSERT_TRUE(runUntil([&] { return !area->fading(); }, std::chrono::milliseconds(1000)));
    EXPECT_FALSE(area->isVisible());

    s.resize(1200, 900);
    tapTool(2);
    // In the side layout, opening and closing switch at once, with no animation or fade, and the
    // area is hidden straight away.
    EXPECT_FALSE(area->animating());
    tapTool(2);
    EXPECT_FALSE(area->fading());
    EXPECT_FALSE(area->isVisible());
}

TEST(WorkspaceToolRail, HighlightGlidesToTheOpenToolAndFadesWhenClosed)
{
    ToolRail rail;
    rail.resize(600, 64);
    rail.show();
    EXPECT_TRUE(rail.highlightRect().isEmpty());
    rail.setSelected(1);
    // The highlight fades in to full opacity over the cell of tool 1.
    ASSERT_TRUE(runUntil([&] { return rail.highlightOpacity() == 1.0; }, std::chrono::milliseconds(1000)));
    const QRectF onAdjust = rail.highlightRect();
    EXPECT_TRUE(rail.cell(1)->geometry().contains(onAdjust.center().toPoint()));

    rail.setSelected(4);
    // The result is not asserted: the wait only lets the highlight move at least 5 px past Adjust,
    // and the checks below then require it to be between the two cells.
    runUntil([&] { return rail.highlightRect().center().x() > onAdjust.center().x() + 5; }, std::chrono::milliseconds(1000));
    const double between = rail.highlightRect().center().x();
    EXPECT_GT(between, onAdjust.center().x());
    EXPECT_LT(between, rail.cell(4)->geometry().center().x()) << "on its way, not jumped";
    ASSERT_TRUE(runUntil([&] { return rail.cell(4)->geometry().contains(rail.highlightRect().center().toPoint()); },
                         std::chrono::milliseconds(1000)));

    rail.setSelected(std::nullopt);
    // Clearing the selection fades the highlight out until its rect is empty.
    ASSERT_TRUE(runUntil([&] { return rail.highlightRect().isEmpty(); }, std::chrono::milliseconds(1000)));
}

// The bottom stage asks for its body's room whenever the body's rows change, within the
// stage's maximum (200 at 1000 × 800).
TEST_F(WorkspaceScreenTest, BottomStageFollowsItsBodyWhenRowsAppearOrGo)
{
    make();
    screen(QSize(1000, 800));
    auto* area = child<StageArea>("stageArea");
    const auto settledHeight = [&] {
        // However long the animations take on a busy core.
        EXPECT_TRUE(runUntil([&] { return !area->animating() && !area->fading(); }));
        QCoreApplication::processEvents();
        return area->height();
    };
    // The stage area is one pixel taller than the stage's preferred height, up to 200: a preferred
    // height of 150 gives 151, and 260 gives 200.
    const auto wanted = [&] { return std::min(area->stage()->preferredHeight() + 1, 200); };

    tapTool(4);
    // The test assumes no watermark at the start, so choosing Studio is what adds the sliders.
    ASSERT_EQ(controller->watermark().source, WatermarkSource::none);
    const int noneHeight = settledHeight();
    EXPECT_EQ(noneHeight, wanted());

    click(child<QAbstractButton>("watermarkChipStudio"));
    ASSERT_TRUE(runUntil([&] { return controller->watermark().source == WatermarkSource::bundled; }));
    EXPECT_TRUE(runUntil([&] { return area->height() > noneHeight; })) << "Size, Opacity and Snap need room";
    EXPECT_EQ(area->height(), wanted());
    EXPECT_EQ(area->height(), 200) << "the Mark body with its sliders is taller than the stage may be";

    click(child<QAbstractButton>("watermarkChipNone"));
    EXPECT_TRUE(runUntil([&] { return area->height() == noneHeight; })) << "and gives the room back";

    // Crop: Free drops the Zoom row, Custom adds the W and H row (then more than the stage
    // may hold, so it stops at its maximum).
    tapTool(0);
    settledHeight();
    const int original = area->stage()->preferredHeight();
    EXPECT_EQ(area->height(), wanted());
    // A Free crop has no Zoom row, so the preferred height drops and the area shrinks below
    // min(original + 1, 200).
    await(controller->updateCrop(controller->crop().copyWith({.preset = CropAspectPreset::free})));
    EXPECT_TRUE(runUntil([&] { return area->stage()->preferredHeight() < original; })) << "Free drops the Zoom row";
    EXPECT_TRUE(runUntil([&] { return area->height() == wanted(); }));
    EXPECT_LT(area->height(), std::min(original + 1, 200));
    // Custom adds the W and H row on top of the original, so the area grows again and follows the
    // formula, up to the 200 cap.
    await(controller->updateCrop(controller->crop().copyWith({.preset = CropAspectPreset::custom})));
    EXPECT_TRUE(runUntil([&] { return area->stage()->preferredHeight() > original; })) << "Custom adds W and H";
    EXPECT_TRUE(runUntil([&] { return area->height() == wanted(); })) << area->height() << " for " << wanted();
}

// In the 320-wide side stage the pane bar is narrower than its six pills: every pane is
// reached with the pointer alone, through the arrow cues at the clipped ends.
TEST_F(WorkspaceScreenTest, EveryAdjustPaneIsReachedByClicksInTheSideStage)
{
    make();
    WorkspaceScreen& s = screen(QSize(1200, 900));
    tapTool(1);
    auto* bar = child<AdjustSegmentBar>("adjustPaneBar");
    ASSERT_EQ(bar->count(), 6);
    ASSERT_TRUE(runUntil([&] { return bar->isVisible() && bar->width() > 0; }));
    QCoreApplication::processEvents();
    // A scroll maximum above zero proves the six pills overflow the 320-wide stage, which the test
    // needs in order to mean anything.
    ASSERT_GT(bar->horizontalScrollBar()->maximum(), 0) << "the pills must not all fit in 320";
    EXPECT_FALSE(bar->leadingCue()->isVisible());
    EXPECT_TRUE(bar->trailingCue()->isVisible()) << "a cue shows that more panes follow";

    // A click lands on whatever is drawn at the point, as a pointer's would.
    const auto clickAt = [&](QPoint inScreen) {
        // childAt finds the topmost widget at the point, so a cue drawn over a pill gets the click
        // instead of the pill.
        QWidget* hit = s.childAt(inScreen);
        ASSERT_NE(hit, nullptr);
        QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(&s, inScreen));
        QCoreApplication::processEvents();
    };
    const auto pillAtPoint = [&](int i) {
        SegmentPill* pill = bar->pill(i);
        const QPoint centre = pill->mapTo(&s, pill->rect().center());
        // A pill counts as reachable only when it is the widget actually hit at its centre, not
        // merely when it is inside the scrolled area.
        return s.childAt(centre) == pill ? std::optional<QPoint>(centre) : std::nullopt;
    };
    const auto reach = [&](int i, SegmentScrollCue* cue) {
        // At most six cue clicks are allowed per pane. The cue must stay visible while the pill is
        // still hidden, or that pane could not be reached by pointer.
        for (int clicks = 0; clicks < 6 && !pillAtPoint(i); ++clicks) {
            ASSERT_TRUE(cue->isVisible()) << "pane " << i << " is hidden with no cue to reach it";
            clickAt(cue->mapTo(&s, cue->rect().center()));
        }
        const std::optional<QPoint> centre = pillAtPoint(i);
        ASSERT_TRUE(centre.has_value()) << "pane " << i;
        clickAt(*centre);
        EXPECT_EQ(bar->selectedIndex(), i);
    };
    for (int i = 0; i < 6; ++i)
        reach(i, bar->trailingCue());
    EXPECT_EQ(bar->horizontalScrollBar()->value(), bar->horizontalScrollBar()->maximum());
    EXPECT_FALSE(bar->trailingCue()->isVisible()) << "no cue at the end that is reached";
    EXPECT_TRUE(bar->leadingCue()->isVisible());
    // Reaching pane 5 selects the Mask pane, which reports it and turns mask mode on.
    EXPECT_TRUE(s.viewState().maskMode) << "the Mask pane edits masks";
    // Going back from pane 5 to 0 through the leading cue must scroll the bar all the way back to
    // 0.
    for (int i = 5; i >= 0; --i)
        reach(i, bar->leadingCue());
    EXPECT_EQ(bar->horizontalScrollBar()->value(), 0);
}

// What a screen starts and the controller reports reads as a sentence naming the action.
TEST_F(WorkspaceScreenTest, AFailureStartedFromTheScreenReadsAsASentence)
{
    make();
    screen(QSize(1000, 800));
    // Photo b does not decode, but the opening itself reports no error because it shows photo a
    // first.
    open({photo(QStringLiteral("a.jpg"), "photo a"), photo(QStringLiteral("b.jpg"), "undecodable b")});
    ASSERT_FALSE(controller->error().has_value());
    auto* strip = child<Filmstrip>("filmstrip");
    const QRect r = strip->visualRect(strip->model()->index(1, 0));
    QTest::mouseClick(strip->viewport(), Qt::LeftButton, {}, r.center());
    ASSERT_TRUE(runUntil([&] { return controller->error().has_value(); }));
    // The failure comes from the selection the click started, so the message names the photo that
    // could not be shown; the status text then repeats it word for word.
    EXPECT_TRUE(controller->error()->startsWith(QStringLiteral("Could not show b.jpg: ")))
        << controller->error()->toStdString();
    EXPECT_TRUE(runUntil([&] { return child<QLabel>("workspaceStatusText")->text() == *controller->error(); }));
}
