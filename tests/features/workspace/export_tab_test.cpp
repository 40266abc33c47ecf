/*
 * Tests for the export tab: the logo drop-down, the hint to add logos, the destination caption and
 * when the export buttons are enabled. makeWith writes saved logos into the temporary home before
 * make(), so the controller reads them at start. It drops the old tab first, because a tab stays
 * tied to the controller it was built with. Holding fakes.composeJpeg keeps an export running, so
 * the buttons can be checked while it runs.
 */
#include "features/workspace/tabs/export_tab.h"

#include "domain/watermark_config.h"
#include "features/workspace/mark_export_test_support.h"
#include "features/workspace/tab_test_support.h"
#include "features/workspace/tabs/elided_caption.h"
#include "features/workspace/workspace_fixture.h"

#include <QLabel>
#include <QPushButton>

using namespace quilra;
using namespace quilra::test;

namespace {

class ExportTabTest : public WorkspaceTest {
protected:
    ~ExportTabTest() override { _tab.reset(); }

    WorkspaceController& makeWith(const QStringList& ids)
    {
        _tab.reset();
        seedLogos(dir, ids);
        return make();
    }
    ExportTab& tab()
    {
        if (!_tab) {
            _tab = std::make_unique<ExportTab>(*controller);
            _tab->resize(360, 400);
            _tab->show();
        }
        return *_tab;
    }
    template<typename T>
    T* child(const char* name)
    {
        return tab().findChild<T*>(QString::fromLatin1(name));
    }
    QComboBox* dropDown() { return child<QComboBox>("exportWatermark"); }
    QStringList items()
    {
        QStringList texts;
        for (int i = 0; i < dropDown()->count(); ++i)
            texts << dropDown()->itemText(i);
        return texts;
    }
    // What the drop-down shows: its current item, or its hint.
    QString shown()
    {
        // currentIndex -1 means no item is selected and the placeholder is showing. The "hint:"
        // prefix keeps that apart from an item with the same text: the None item reads "None" and
        // the placeholder reads "hint:None".
        return dropDown()->currentIndex() < 0 ? QStringLiteral("hint:") + dropDown()->placeholderText()
                                              : dropDown()->currentText();
    }
    bool enabled(const char* name) { return child<QPushButton>(name)->isEnabled(); }

    std::unique_ptr<ExportTab> _tab;
};

} // namespace

TEST_F(ExportTabTest, ItemsAndTheAddLogosHint)
{
    const struct {
        QStringList ids;
        QStringList items;
        bool hint;
    } cases[] = {
        {{}, {QStringLiteral("None"), QStringLiteral("Studio")}, true},
        {{QStringLiteral("a"), QStringLiteral("b")},
         {QStringLiteral("None"), QStringLiteral("Studio"), QStringLiteral("Logo a"), QStringLiteral("Logo b")},
         false},
    };
    // With no saved logos the list is None and Studio, and the hint shows. Each saved logo adds an
    // item named the way seedLogos wrote it, and the hint then hides while keeping the same text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ids.join(QLatin1Char(',')).toStdString());
        makeWith(c.ids);
        EXPECT_EQ(items(), c.items);
        auto* hint = child<QLabel>("exportLogoHint");
        EXPECT_EQ(hint->isVisible(), c.hint);
        EXPECT_EQ(hint->text(), QStringLiteral("Add logos under Mark → Add… then pick Company A / B here."));
    }
}

TEST_F(ExportTabTest, FolderCaptionSaysWhereExportsGo)
{
    makeWith({});
    auto* caption = child<ElidedCaption>("exportFolderCaption");
    EXPECT_EQ(caption->fullText(), QStringLiteral("Next to each photo"));
    EXPECT_EQ(caption->text(), QStringLiteral("Next to each photo"));

    // The fixture's chooser is given this folder to answer the choose button with.
    const QString folder = dir.mkdir(QStringLiteral("exports"));
    chooser.folder = folder;
    QTest::mouseClick(child<QPushButton>("exportChooseFolder"), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return controller->destinationDir() == folder && caption->fullText() == folder; }));
    // The caption keeps the full path but shows it elided in the middle to fit its own width,
    // using its own font metrics.
    EXPECT_EQ(caption->text(), caption->fontMetrics().elidedText(folder, Qt::ElideMiddle, caption->width()));
}

TEST_F(ExportTabTest, DropDownValue)
{
    makeWith({QStringLiteral("a")});
    // Copied and altered now but saved only after the cases, so it is what the reopened controller
    // reads: a file source whose id matches no seeded logo.
    WatermarkConfig stale = controller->watermark();
    stale.source = WatermarkSource::file;
    stale.libraryId = QStringLiteral("gone");
    const struct {
        const char* name;
        std::function<void()> set;
        QString shown;
    } cases[] = {
        {"none", [&] { await(controller->clearWatermark()); }, QStringLiteral("hint:None")},
        {"bundled", [&] { await(controller->useBundledWatermark()); }, QStringLiteral("Studio")},
        {"saved", [&] { await(controller->selectWatermarkLibrary(QStringLiteral("a"))); }, QStringLiteral("Logo a")},
    };
    // Clearing the watermark leaves no item selected, so the placeholder shows rather than the
    // None item.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.set();
        EXPECT_EQ(shown(), c.shown);
    }

    await(store().saveWatermark(stale));
    makeWith({QStringLiteral("a")});
    // The controller keeps the unknown id as stored; only the drop-down falls back to its
    // placeholder.
    ASSERT_EQ(controller->watermark().libraryId, QStringLiteral("gone"));
    EXPECT_EQ(shown(), QStringLiteral("hint:None")) << "a deleted logo's id";
}

TEST_F(ExportTabTest, ChoosingAnItemSelectsItsLogo)
{
    makeWith({QStringLiteral("a")});
    const struct {
        const char* item;
        WatermarkSource source;
        std::optional<QString> libraryId;
    } cases[] = {
        {"Logo a", WatermarkSource::file, QStringLiteral("a")},
        {"Studio", WatermarkSource::bundled, QStringLiteral("bundled")},
        {"None", WatermarkSource::none, std::nullopt},
    };
    // Studio selects the bundled source with the id "bundled", and None clears the id. After None
    // the drop-down shows its placeholder, as in DropDownValue.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        choose(dropDown(), QString::fromLatin1(c.item));
        ASSERT_TRUE(runUntil([&] {
            return controller->watermark().source == c.source && controller->watermark().libraryId == c.libraryId;
        }));
    }
    EXPECT_TRUE(runUntil([&] { return shown() == QStringLiteral("hint:None"); }));
}

TEST_F(ExportTabTest, ExportButtonsNeedPhotosAndNoExportRunning)
{
    makeWith({});
    EXPECT_FALSE(enabled("exportCurrent")) << "no photo open";
    EXPECT_FALSE(enabled("exportAll")) << "no photo open";

    open(photos(2));
    EXPECT_TRUE(enabled("exportCurrent"));
    EXPECT_TRUE(enabled("exportAll"));

    // With hold set, the composer waits until it is released by index, so the export stays busy
    // once the first photo starts.
    fakes.composeJpeg.hold = true;
    QTest::mouseClick(child<QPushButton>("exportAll"), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return fakes.composeJpeg.count() == 1; }));
    EXPECT_TRUE(controller->busy());
    EXPECT_FALSE(enabled("exportCurrent")) << "an export runs";
    EXPECT_FALSE(enabled("exportAll")) << "an export runs";
    EXPECT_TRUE(dropDown()->isEnabled()) << "the logo can still be chosen";

    // Releasing the first photo lets the second start; both must finish before busy clears and the
    // buttons come back.
    fakes.composeJpeg.release(0);
    ASSERT_TRUE(runUntil([&] { return fakes.composeJpeg.count() == 2; }));
    fakes.composeJpeg.release(1);
    ASSERT_TRUE(runUntil([&] { return !controller->busy(); }));
    EXPECT_TRUE(runUntil([&] { return enabled("exportCurrent") && enabled("exportAll"); }));
    EXPECT_EQ(controller->status(), QStringLiteral("Exported 2 photos"));
}
