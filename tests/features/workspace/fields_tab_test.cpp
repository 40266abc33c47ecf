/*
 * Tests for the fields tab: a grid with one cell per EXIF field, named "fieldCell_" plus the
 * field's name, and a switch for showing field names with a sample line. The grid's column count
 * follows its width. Ticking a cell writes the field into the overlay's enabled list, but the tab
 * updates its checkboxes only after the controller notifies. Each test therefore waits on the
 * controller first and then on the widget.
 */
#include "features/workspace/tabs/fields_tab.h"

#include "features/workspace/tabs/field_grid.h"
#include "features/workspace/widgets/compact_switch.h"
#include "features/workspace/workspace_fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include <algorithm>

using namespace quilra;
using namespace quilra::test;

namespace {

class FieldsTabTest : public WorkspaceTest {
protected:
    // The width only takes effect when the tab is first built.
    FieldsTab& tab(int width = 320)
    {
        if (!_tab) {
            _tab = std::make_unique<FieldsTab>(*controller);
            _tab->resize(width, 900);
            _tab->show();
        }
        return *_tab;
    }
    FieldCell* cell(ExifField field)
    {
        return tab().findChild<FieldCell*>(QStringLiteral("fieldCell_") + exifFieldName(field));
    }
    bool enabled(ExifField field) const
    {
        const auto& on = controller->overlay().enabled;
        return std::find(on.begin(), on.end(), field) != on.end();
    }
    // The field in `field`'s cell's label area (right of the checkbox).
    QPoint labelPoint(FieldCell* c) { return QPoint(c->width() - 20, c->height() / 2); }

    std::unique_ptr<FieldsTab> _tab;
};

} // namespace

TEST_F(FieldsTabTest, ColumnsFollowTheAvailableWidth)
{
    make();
    // Bodies of a 1000 × 800 and an 800 × 800 window's bottom stage, and the side stage.
    const struct {
        int width;
        int columns;
        int height;
    } cases[] = {
        {972, 3, 8 * 36 + 7 * 2},
        {900, 3, 8 * 36 + 7 * 2},
        {899, 2, 11 * 36 + 10 * 2},
        {772, 2, 11 * 36 + 10 * 2},
        {560, 2, 11 * 36 + 10 * 2},
        {559, 1, 22 * 36 + 21 * 2},
        {320, 1, 22 * 36 + 21 * 2},
    };
    auto* grid = tab().grid();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        tab().resize(c.width, 1200);
        // Resizing is applied through events, so this waits until the grid has taken the new
        // width. Its result is ignored, and the checks below catch a miss.
        runUntil([&] { return grid->width() == c.width; });
        EXPECT_EQ(grid->columns(), c.columns);
        EXPECT_EQ(grid->heightForWidth(c.width), c.height);
        const auto& cells = grid->cells();
        // Cell 1 shares the first row unless there is a single column, in which case it starts the
        // second row.
        EXPECT_EQ(cells[1]->y(), c.columns == 1 ? 38 : 0);
        EXPECT_EQ(cells[c.columns]->y(), 38) << "the next row starts after 36 + 2";
        EXPECT_EQ(cells[0]->height(), 36);
        if (c.columns > 1)
            EXPECT_EQ(cells[1]->x() - cells[0]->geometry().right() - 1, 12);
    }
}

TEST_F(FieldsTabTest, GridInAScrollAreaIsAsTallAsItsRows)
{
    make();
    QScrollArea area;
    area.setWidgetResizable(true);
    // setWidget makes the area the tab's parent, so the tab is destroyed with the area.
    auto* fields = new FieldsTab(*controller);
    area.setWidget(fields);
    area.resize(320, 400);
    area.show();
    ASSERT_TRUE(runUntil([&] { return fields->grid()->height() == 22 * 36 + 21 * 2; })) << fields->grid()->height();

    area.resize(1000, 420);
    ASSERT_TRUE(runUntil([&] { return fields->grid()->height() == 8 * 36 + 7 * 2; })) << fields->grid()->height();
    // At 1000 wide the grid has 3 columns and its rows take 302, so the tab fits inside the
    // 420-high area.
    EXPECT_LE(area.widget()->height(), 420) << "nothing to scroll when the rows fit";
}

TEST_F(FieldsTabTest, ClickingACellOrItsCheckboxToggles)
{
    make();
    // Picks the first enabled field, and below it the first field in allExifFields that is not
    // enabled, so there is one starting state of each kind.
    const ExifField ticked = controller->overlay().enabled.front();
    const auto off = std::find_if(allExifFields().begin(), allExifFields().end(), [&](ExifField f) { return !enabled(f); });
    ASSERT_NE(off, allExifFields().end());
    const ExifField unticked = *off;
    ASSERT_TRUE(cell(ticked)->checkBox()->isChecked());
    ASSERT_FALSE(cell(unticked)->checkBox()->isChecked());

    QTest::mouseClick(cell(ticked), Qt::LeftButton, {}, labelPoint(cell(ticked)));
    ASSERT_TRUE(runUntil([&] { return !enabled(ticked); })) << "clicking a ticked label unticks it";
    // The tab shows it once the controller notifies after the settings write.
    EXPECT_TRUE(runUntil([&] { return !cell(ticked)->checkBox()->isChecked(); }));

    QTest::mouseClick(cell(unticked)->checkBox(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return enabled(unticked); }));
    EXPECT_TRUE(runUntil([&] { return cell(unticked)->checkBox()->isChecked(); }));

    QTest::mouseClick(cell(unticked)->checkBox(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return !enabled(unticked); }));
    EXPECT_TRUE(runUntil([&] { return !cell(unticked)->checkBox()->isChecked(); }));
}

TEST_F(FieldsTabTest, FieldNamesSwitchAndItsSample)
{
    make();
    auto* names = tab().findChild<CompactSwitch*>(QStringLiteral("fieldsShowLabels"));
    auto* sample = tab().findChild<QLabel*>(QStringLiteral("fieldsShowLabelsSample"));
    ASSERT_TRUE(controller->overlay().showLabels);
    EXPECT_EQ(sample->text(), QStringLiteral("Camera: OM-1"));

    // Clicking the centre of the switch's track turns names off, and the sample loses its "Camera:
    // " part.
    QTest::mouseClick(names, Qt::LeftButton, {}, names->switchRect().center().toPoint());
    ASSERT_TRUE(runUntil([&] { return !controller->overlay().showLabels; }));
    EXPECT_TRUE(runUntil([&] { return !names->value(); }));
    EXPECT_EQ(sample->text(), QStringLiteral("OM-1"));
}
