/*
 * These tests drive the Mark tab as a user would. The fixture seeds saved logos, builds a
 * controller with make(), and shows a single WatermarkTab on it, made on first use. Helpers find
 * children by object name, read the chips in layout order, and press, long-press or right-click
 * them. Each test acts, then waits with runUntil until the controller's watermark or library shows
 * the change. A long press or context menu on a library chip opens a LogoSheet; its Delete acts at
 * once, and its Rename opens a RenameLogoDialog.
 */
#include "features/workspace/tabs/watermark_tab.h"

#include "domain/watermark_config.h"
#include "features/workspace/adjust/flow_layout.h"
#include "features/workspace/mark_export_test_support.h"
#include "features/workspace/tab_test_support.h"
#include "features/workspace/tabs/watermark_chip.h"
#include "features/workspace/tabs/watermark_tab_sheet.h"
#include "features/workspace/widgets/labeled_slider.h"
#include "features/workspace/workspace_fixture.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace quilra;
using namespace quilra::test;

namespace {

class WatermarkTabTest : public WorkspaceTest {
protected:
    // The tab is destroyed in this destructor's body, which runs before the base fixture's members
    // are destroyed, so the tab never outlives the controller it refers to.
    ~WatermarkTabTest() override { _tab.reset(); }

    // A controller over the saved logos `ids`, and a fresh tab on it.
    WorkspaceController& makeWith(const QStringList& ids)
    {
        // The old tab is dropped before make() replaces the controller, for the same reason. The
        // logos are seeded before make(), so the new controller loads them.
        _tab.reset();
        seedLogos(dir, ids);
        return make();
    }
    WatermarkTab& tab()
    {
        // The tab is made on first use, so a test can first prepare the controller, for example by
        // awaiting a choice or seeding logos.
        if (!_tab) {
            _tab = std::make_unique<WatermarkTab>(*controller);
            _tab->resize(360, 640);
            _tab->show();
        }
        return *_tab;
    }
    template<typename T>
    T* child(const QString& name)
    {
        return tab().findChild<T*>(name);
    }
    // Chip names are "watermarkChip" plus a suffix, such as "Studio", "None" or "_a" for the saved
    // logo with id "a".
    WatermarkChip* chip(const QString& name) { return child<WatermarkChip>(QStringLiteral("watermarkChip") + name); }
    // The labels of the chips shown, in layout order.
    QStringList chipLabels()
    {
        QStringList labels;
        // The row's layout is walked in item order, so the test checks the order in which chips
        // are laid out. Items that are not chips, and chips hidden within the tab, are left out.
        QLayout* row = child<QWidget>(QStringLiteral("watermarkChips"))->layout();
        for (int i = 0; i < row->count(); ++i)
            if (auto* c = qobject_cast<WatermarkChip*>(row->itemAt(i)->widget()); c && c->isVisibleTo(&tab()))
                labels << c->label();
        return labels;
    }
    QStringList selectedChips()
    {
        QStringList labels;
        // A chip counts as selected only when it is both selected and checked.
        for (WatermarkChip* c : tab().findChildren<WatermarkChip*>())
            if (c->isSelected() && c->isChecked())
                labels << c->label();
        return labels;
    }
    bool watermarkBecomes(const std::function<bool(const WatermarkConfig&)>& pred)
    {
        // The controller's watermark is polled until pred holds or runUntil gives up.
        return runUntil([&] { return pred(controller->watermark()); });
    }
    LogoSheet* sheet() { return tab().findChild<LogoSheet*>(); }
    RenameLogoDialog* renameDialog() { return tab().findChild<RenameLogoDialog*>(); }
    void longPress(WatermarkChip* c)
    {
        QTest::mousePress(c, Qt::LeftButton, {}, c->rect().center());
        // The press is held for the chip's long-press time plus 80 ms of slack.
        QTest::qWait(WatermarkChip::longPressMs + 80);
        // On a busy core the wait can end before the chip's timer, due by then, was served.
        QCoreApplication::processEvents();
        QTest::mouseRelease(c, Qt::LeftButton, {}, c->rect().center());
    }
    void rightClick(WatermarkChip* c)
    {
        // A right click is stood in for by sending a mouse context-menu event straight to the
        // chip, with its centre in both local and global coordinates.
        QContextMenuEvent event(QContextMenuEvent::Mouse, c->rect().center(), c->mapToGlobal(c->rect().center()));
        QCoreApplication::sendEvent(c, &event);
    }
    // Opens the sheet of logo `id` with a long press and takes `row` in it.
    void chooseInSheet(const QString& id, const char* row)
    {
        // row is the object name of a button in the sheet, such as "logoSheetRename".
        longPress(tab().libraryChip(id));
        ASSERT_TRUE(runUntil([&] { return sheet() && sheet()->isVisible(); }));
        QTest::mouseClick(sheet()->findChild<QAbstractButton*>(QString::fromLatin1(row)), Qt::LeftButton);
    }

    std::unique_ptr<WatermarkTab> _tab;
};

} // namespace

TEST_F(WatermarkTabTest, LibraryCaptionAndChips)
{
    // With no saved logos, the caption invites the user to save one and only None and Studio show.
    // With three logos, the caption counts them, and each logo's chip follows, labelled "Logo "
    // plus its id, in the order seeded.
    const struct {
        QStringList ids;
        QString caption;
        QStringList chips;
    } cases[] = {
        {{}, QStringLiteral("Save logos once, pick at export"), {QStringLiteral("None"), QStringLiteral("Studio")}},
        {{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
         QStringLiteral("3 saved"),
         {QStringLiteral("None"), QStringLiteral("Studio"), QStringLiteral("Logo a"), QStringLiteral("Logo b"),
          QStringLiteral("Logo c")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        makeWith(c.ids);
        EXPECT_EQ(child<QLabel>(QStringLiteral("watermarkLibraryCaption"))->text(), c.caption);
        EXPECT_EQ(chipLabels(), c.chips);
    }
}

TEST_F(WatermarkTabTest, ControlsOnlyWithALogo)
{
    makeWith({QStringLiteral("a")});
    const struct {
        const char* chip;
        WatermarkSource source;
        bool controls;
        QStringList selected;
    } cases[] = {
        {"Studio", WatermarkSource::bundled, true, {QStringLiteral("Studio")}},
        {"_a", WatermarkSource::file, true, {QStringLiteral("Logo a")}},
        {"None", WatermarkSource::none, false, {QStringLiteral("None")}},
    };
    // Each click must set the source, move the selection to that chip alone, and show or hide the
    // size, opacity, snap and hint controls together.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chip);
        QTest::mouseClick(chip(QString::fromLatin1(c.chip)), Qt::LeftButton);
        ASSERT_TRUE(watermarkBecomes([&](const WatermarkConfig& w) { return w.source == c.source; }));
        // The selection is polled, because the chips can update after the controller changes. On
        // failure the message lists what was selected.
        ASSERT_TRUE(runUntil([&] { return selectedChips() == c.selected; })) << qPrintable(selectedChips().join(QLatin1Char(',')));
        for (const char* name : {"watermarkSize", "watermarkOpacity", "watermarkSnapTL", "watermarkSnapBR", "watermarkHint"})
            EXPECT_EQ(child<QWidget>(QString::fromLatin1(name))->isVisible(), c.controls) << name;
    }
}

TEST_F(WatermarkTabTest, ATapOnTheSelectedChipRunsItsActionAgain)
{
    makeWith({QStringLiteral("a")});
    QTest::mouseClick(chip(QStringLiteral("Studio")), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] {
        return controller->watermark().source == WatermarkSource::bundled && !controller->watermarkImage().isNull();
    }));
    // Decodes are counted only after the first choice has loaded its image. A second click on the
    // selected chip must decode once more, which shows the choice ran again.
    const std::size_t decodes = fakes.decodeWatermark.count();
    QTest::mouseClick(chip(QStringLiteral("Studio")), Qt::LeftButton);
    EXPECT_TRUE(runUntil([&] { return fakes.decodeWatermark.count() == decodes + 1; })) << "the logo is chosen again";
    EXPECT_TRUE(chip(QStringLiteral("Studio"))->isChecked()) << "a click does not unselect it";
}

TEST_F(WatermarkTabTest, StoredWidthOutsideTheRange)
{
    makeWith({});
    await(controller->useBundledWatermark());
    // The stored width of 0.8 and opacity of 0.04 both lie outside the sliders' ranges.
    await(controller->updateWatermark(controller->watermark().copyWith({.widthFraction = 0.8, .opacity = 0.04})));
    auto* size = child<LabeledSlider>(QStringLiteral("watermarkSize"));
    auto* opacity = child<LabeledSlider>(QStringLiteral("watermarkOpacity"));
    // The text shows the stored value while the thumb is clamped to the slider's range. 0.8 reads
    // "80%" with the thumb at the top of 0.6, and 0.04 reads "4%" with the thumb at the bottom of
    // 0.1.
    EXPECT_EQ(size->valueText(), QStringLiteral("80%"));
    EXPECT_DOUBLE_EQ(size->value(), 0.6);
    EXPECT_EQ(opacity->valueText(), QStringLiteral("4%"));
    EXPECT_DOUBLE_EQ(opacity->value(), 0.1);

    // From the thumb past the left end of the track: every value sent lies in 0.05 .. 0.6.
    std::vector<double> sent;
    QObject::connect(size, &AdjustSlider::valueChanged, [&](double v) { sent.push_back(v); });
    // The drag goes from the thumb at 0.6, through 0.3, to 40 px left of the 0.05 end. Every value
    // sent must stay in range, and the stored width ends at 0.05, shown as "5%".
    QTest::mousePress(size, Qt::LeftButton, {}, trackPoint(size, 0.6));
    QTest::mouseMove(size, trackPoint(size, 0.3));
    QTest::mouseMove(size, trackPoint(size, 0.05) - QPoint(40, 0));
    QTest::mouseRelease(size, Qt::LeftButton, {}, trackPoint(size, 0.05) - QPoint(40, 0));
    ASSERT_TRUE(watermarkBecomes([](const WatermarkConfig& w) { return std::abs(w.widthFraction - 0.05) < 1e-9; }));
    ASSERT_FALSE(sent.empty());
    for (double v : sent) {
        EXPECT_GE(v, 0.05);
        EXPECT_LE(v, 0.6);
    }
    EXPECT_TRUE(runUntil([&] { return size->valueText() == QStringLiteral("5%"); }));

    // A tap at 0.5 lands on a whole pixel, so the stored opacity is allowed within 0.02 of 0.5.
    // The text must then match percentText of what was stored.
    tapSlider(opacity, 0.5);
    ASSERT_TRUE(watermarkBecomes([](const WatermarkConfig& w) { return std::abs(w.opacity - 0.5) < 0.02; }));
    EXPECT_TRUE(runUntil([&] { return opacity->valueText() == WatermarkTab::percentText(controller->watermark().opacity); }));
}

TEST_F(WatermarkTabTest, ADeletedLogoIdSelectsNoChip)
{
    // The saved watermark names the library id "gone", which no seeded logo has. The controller
    // keeps that id, yet no chip is selected.
    WatermarkConfig stale;
    stale.source = WatermarkSource::file;
    stale.filePath = dir.file(QStringLiteral("support/watermarks/library/gone.png"));
    stale.libraryId = QStringLiteral("gone");
    await(store().saveWatermark(stale));
    makeWith({QStringLiteral("a")});
    ASSERT_EQ(controller->watermark().libraryId, QStringLiteral("gone"));
    EXPECT_EQ(selectedChips(), QStringList());
}

TEST_F(WatermarkTabTest, SheetDeletesAtOnce)
{
    // One case long-presses logo b while the bundled logo is chosen. The other right-clicks b
    // while b itself is chosen.
    const struct {
        const char* name;
        bool selectedFirst;
        bool byRightClick;
    } cases[] = {
        {"another logo, long press", false, false},
        {"the selected logo, right click", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeWith({QStringLiteral("a"), QStringLiteral("b")});
        if (c.selectedFirst)
            await(controller->selectWatermarkLibrary(QStringLiteral("b")));
        else
            await(controller->useBundledWatermark());
        const WatermarkSource before = controller->watermark().source;
        if (c.byRightClick)
            rightClick(tab().libraryChip(QStringLiteral("b")));
        else
            longPress(tab().libraryChip(QStringLiteral("b")));
        ASSERT_TRUE(runUntil([&] { return sheet() && sheet()->isVisible(); }));
        EXPECT_EQ(sheet()->findChild<QLabel*>(QStringLiteral("logoSheetName"))->text(), QStringLiteral("Logo b"));
        EXPECT_EQ(sheet()->findChild<QLabel*>(QStringLiteral("logoSheetSubtitle"))->text(),
                  QStringLiteral("Saved watermark"));
        QTest::mouseClick(sheet()->findChild<QAbstractButton*>(QStringLiteral("logoSheetDelete")), Qt::LeftButton);
        // Delete asks for no confirmation: the library keeps only "a", and chip b disappears.
        ASSERT_TRUE(runUntil([&] { return controller->watermarkLibrary().size() == 1; }));
        EXPECT_EQ(controller->watermarkLibrary().front().id, QStringLiteral("a"));
        EXPECT_TRUE(runUntil([&] { return tab().libraryChip(QStringLiteral("b")) == nullptr; }));
        EXPECT_EQ(renameDialog(), nullptr) << "no confirmation";
        // Deleting the chosen logo sets the source to none; deleting another logo leaves the
        // source as it was.
        EXPECT_TRUE(watermarkBecomes([&](const WatermarkConfig& w) {
            return w.source == (c.selectedFirst ? WatermarkSource::none : before);
        }));
        EXPECT_EQ(chipLabels(),
                  QStringList({QStringLiteral("None"), QStringLiteral("Studio"), QStringLiteral("Logo a")}));
    }
}

TEST_F(WatermarkTabTest, DismissedSheetAndShortTapChangeNothing)
{
    makeWith({QStringLiteral("a")});
    // A short click chooses the logo and opens no sheet.
    WatermarkChip* a = tab().libraryChip(QStringLiteral("a"));
    QTest::mouseClick(a, Qt::LeftButton);
    ASSERT_TRUE(watermarkBecomes([](const WatermarkConfig& w) { return w.libraryId == QStringLiteral("a"); }));
    EXPECT_EQ(sheet(), nullptr) << "a tap is not a long press";

    longPress(a);
    ASSERT_TRUE(runUntil([&] { return sheet() && sheet()->isVisible(); }));
    // Escape dismisses the sheet. The checks that follow show the library, the dialog and the
    // chosen logo unchanged.
    QTest::keyClick(sheet(), Qt::Key_Escape);
    EXPECT_TRUE(runUntil([&] { return sheet() == nullptr; }));
    // The short wait gives any late action time to land before the checks that nothing happened.
    QTest::qWait(20);
    EXPECT_EQ(controller->watermarkLibrary().size(), 1);
    EXPECT_EQ(renameDialog(), nullptr);
    EXPECT_EQ(controller->watermark().libraryId, QStringLiteral("a")) << "the long press did not tap";
}

TEST_F(WatermarkTabTest, RenameSendsOnlyTrimmedNonBlankTexts)
{
    // Blank input, or a cancel, keeps "Logo a". Typed text is stored with its surrounding spaces
    // trimmed, whether sent by Enter or by Save.
    const struct {
        const char* typed;
        const char* submit; // "enter", "save" or "cancel"
        const char* stored;
    } cases[] = {
        {"   ", "enter", "Logo a"},
        {"  Company A  ", "save", "Company A"},
        {"Company B", "cancel", "Logo a"},
        {"Company B", "enter", "Company B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + "/" + c.submit);
        makeWith({QStringLiteral("a")});
        chooseInSheet(QStringLiteral("a"), "logoSheetRename");
        ASSERT_TRUE(runUntil([&] { return renameDialog() && renameDialog()->isVisible(); }));
        RenameLogoDialog* dialog = renameDialog();
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Rename watermark"));
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("renameLogoField"));
        EXPECT_EQ(field->text(), QStringLiteral("Logo a"));
        EXPECT_EQ(field->placeholderText(), QStringLiteral("e.g. Company A"));
        EXPECT_TRUE(runUntil([&] { return field->hasFocus(); }));
        // The field is cleared before typing, so its text is exactly what the case types.
        field->clear();
        QTest::keyClicks(field, QString::fromLatin1(c.typed));
        if (std::string(c.submit) == "enter")
            QTest::keyClick(field, Qt::Key_Return);
        else
            QTest::mouseClick(dialog->findChild<QPushButton*>(std::string(c.submit) == "save" ? QStringLiteral("renameLogoSave")
                                                                                             : QStringLiteral("renameLogoCancel")),
                              Qt::LeftButton);
        ASSERT_TRUE(runUntil([&] { return renameDialog() == nullptr; }));
        // The test first waits for the expected name, then waits 20 ms and checks again, so a
        // rename arriving late would still fail. The chip's label must then follow the name.
        EXPECT_TRUE(runUntil([&] { return controller->watermarkLibrary().front().name == QLatin1String(c.stored); }));
        QTest::qWait(20);
        EXPECT_EQ(controller->watermarkLibrary().front().name, QLatin1String(c.stored));
        EXPECT_TRUE(runUntil([&] { return tab().libraryChip(QStringLiteral("a"))->label() == QLatin1String(c.stored); }));
    }
}

TEST_F(WatermarkTabTest, ChipsOfKeptLogosSurviveALibraryChange)
{
    makeWith({QStringLiteral("a")});
    WatermarkChip* a = tab().libraryChip(QStringLiteral("a"));
    // The fixture's chooser returns one new file, which the Add button saves to the library.
    chooser.files = {QUrl::fromLocalFile(dir.write(QStringLiteral("logos/second.png"), "second logo"))};
    QTest::mouseClick(child<QPushButton>(QStringLiteral("watermarkAdd")), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return controller->watermarkLibrary().size() == 2; }));
    ASSERT_TRUE(runUntil([&] { return chipLabels().size() == 4; }));
    // The kept logo's chip is the same object after the library changes. The new chip takes the
    // file's base name, the added logo becomes the chosen one, and the caption counts 2.
    EXPECT_EQ(tab().libraryChip(QStringLiteral("a")), a) << "the chip was not made anew";
    EXPECT_EQ(chipLabels(),
              QStringList({QStringLiteral("None"), QStringLiteral("Studio"), QStringLiteral("Logo a"),
                           QStringLiteral("second")}));
    EXPECT_EQ(selectedChips(), QStringList({QStringLiteral("second")})) << "an added logo is chosen";
    EXPECT_EQ(child<QLabel>(QStringLiteral("watermarkLibraryCaption"))->text(), QStringLiteral("2 saved"));
}

TEST_F(WatermarkTabTest, SnapButtonsPlaceTheLogo)
{
    makeWith({});
    // A photo is opened and the bundled logo chosen before the snap buttons are pressed.
    open(photos(1));
    await(controller->useBundledWatermark());
    const struct {
        const char* button;
        bool left;
        bool top;
    } cases[] = {{"watermarkSnapTL", true, true}, {"watermarkSnapTR", false, true},
                 {"watermarkSnapBL", true, false}, {"watermarkSnapBR", false, false}};
    // A button places the logo left when offsetX ends below 0.5, and at the top when offsetY ends
    // below 0.5.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        QTest::mouseClick(child<QPushButton>(QString::fromLatin1(c.button)), Qt::LeftButton);
        ASSERT_TRUE(watermarkBecomes([&](const WatermarkConfig& w) {
            return (w.offsetX < 0.5) == c.left && (w.offsetY < 0.5) == c.top;
        }));
    }
}

TEST_F(WatermarkTabTest, AChoiceMadeAfterTheTabWentAwayChangesNothing)
{
    makeWith({QStringLiteral("a")});
    QWidget window;
    window.resize(400, 700);
    // This tab is parented to its own window, so the sheet it opens is found through the window
    // and stays reachable after the tab is hidden.
    auto* mark = new WatermarkTab(*controller, &window);
    mark->resize(360, 640);
    window.show();
    longPress(mark->libraryChip(QStringLiteral("a")));
    LogoSheet* open = nullptr;
    ASSERT_TRUE(runUntil([&] { return (open = window.findChild<LogoSheet*>()) && open->isVisible(); }));
    // The tab is hidden before Delete is pressed. The sheet still closes, but the library keeps
    // its one logo.
    mark->hide();
    QTest::mouseClick(open->findChild<QAbstractButton*>(QStringLiteral("logoSheetDelete")), Qt::LeftButton);
    EXPECT_TRUE(runUntil([&] { return window.findChild<LogoSheet*>() == nullptr; }));
    QTest::qWait(30);
    EXPECT_EQ(controller->watermarkLibrary().size(), 1) << "the tab was no longer shown";
}
