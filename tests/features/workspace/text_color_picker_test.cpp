/*
 * These tests run the text colour picker coroutine over a plain window. PickerRun shows the
 * window, starts showTextColorPicker on it and records the colour the coroutine returns. Buttons
 * of the dialog are pressed by object name, and finish waits for the coroutine to end. Cancel
 * gives no colour, and Apply gives the last pick: the start colour, a swatch, or the wheel when
 * the wheel moved last. A second test grabs the dialog's image under the dark theme sheet to check
 * its fill and edge.
 */
#include "features/workspace/text_color_picker.h"

#include "app/theme.h"
#include "support/await.h"

#include <QApplication>

#include <QAbstractButton>
#include <QDialog>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace quilra;
using namespace quilra::test;
using namespace std::chrono_literals;

namespace {

struct PickerRun {
    QWidget window;
    bool done = false;
    std::optional<QColor> outcome;
    std::optional<QCoro::Task<>> task;

    explicit PickerRun(QColor start)
    {
        window.resize(800, 600);
        window.show();
        // The lambda takes run and start as parameters rather than captures, so they live in the
        // coroutine frame while it is suspended. Because run is a reference, the PickerRun must
        // outlive the task.
        task.emplace([](PickerRun& run, QColor start) -> QCoro::Task<> {
            run.outcome = co_await showTextColorPicker(&run.window, start);
            run.done = true;
        }(*this, start));
    }
    // The dialog is found by its object name among the children of the window it was opened on.
    QDialog* dialog() const { return window.findChild<QDialog*>(QStringLiteral("textColorDialog")); }
    void press(const char* name) { QTest::mouseClick(dialog()->findChild<QAbstractButton*>(QString::fromLatin1(name)), Qt::LeftButton); }
    std::optional<QColor> finish()
    {
        // finish waits up to 2 s for the coroutine to set done. After a cancel, outcome stays
        // empty.
        EXPECT_TRUE(runUntil([&] { return done; }, 2000ms));
        return outcome;
    }
};

} // namespace

TEST(TextColorPicker, CancelGivesNoneAndApplyGivesTheLastPick)
{
    const QColor start = QColor::fromRgba(0xFFF7F4EA);
    {
        PickerRun run(start);
        ASSERT_NE(run.dialog(), nullptr);
        EXPECT_TRUE(run.dialog()->isVisible());

        EXPECT_EQ(run.dialog()->windowTitle(), QStringLiteral("Text colour"));
        // A swatch is picked before Cancel, so the test shows that a pick does not survive a
        // cancel.
        run.press("textColorSwatch4");
        run.press("textColorCancel");
        EXPECT_EQ(run.finish(), std::nullopt);
    }
    {
        PickerRun run(start);
        run.press("textColorApply");
        // Apply with no pick gives back the start colour.
        EXPECT_EQ(run.finish(), start);
    }
    {
        // A swatch replaces the pick without moving the wheel.
        PickerRun run(start);
        auto* wheel = run.dialog()->findChild<HueWheel*>();
        const QColor wheelBefore = wheel->colour();
        run.press("textColorSwatch5");
        EXPECT_EQ(wheel->colour(), wheelBefore);
        run.press("textColorApply");
        EXPECT_EQ(run.finish(), QColor::fromRgba(0xFF4ECDC4));
    }
    {
        // The wheel moved after a swatch tap: the wheel's colour wins.
        PickerRun run(start);
        run.press("textColorSwatch3");
        auto* wheel = run.dialog()->findChild<HueWheel*>();
        // The click lands at the middle of the wheel's stated size.
        QTest::mouseClick(wheel, Qt::LeftButton, {}, QPoint(HueWheel::wheelWidth / 2, HueWheel::wheelHeight / 2));
        const QColor fromWheel = wheel->colour();
        EXPECT_NE(fromWheel, QColor::fromRgba(0xFF111111));
        run.press("textColorApply");
        EXPECT_EQ(run.finish(), fromWheel);
    }
}

// The dialog stands on the panel surface of the tool stage with a hairline edge, under the
// application style sheet that gives other dialogs the page colour.
TEST(TextColorPicker, DrawnOnThePanelSurfaceWithAVisibleEdge)
{
    const QString sheetBefore = qApp->styleSheet();
    // The dark theme sheet is applied so the dialog is drawn under the app's style sheet; the
    // previous sheet is restored at the end.
    qApp->setStyleSheet(QuilraTheme::dark().styleSheet);
    {
        PickerRun run(QColor::fromRgba(0xFFF7F4EA));
        ASSERT_NE(run.dialog(), nullptr);
        const QImage picture = run.dialog()->grab().toImage();
        // Both samples are taken at mid-height. x 6 lies in the fill, and x 0 lies on the edge,
        // whose lightness must exceed the fill's by more than 10.
        const QColor inside = picture.pixelColor(6, picture.height() / 2);
        EXPECT_EQ(inside.rgb(), QuilraTheme::raised().rgb()) << inside.name().toStdString();
        const QColor edge = picture.pixelColor(0, picture.height() / 2);
        EXPECT_GT(edge.lightness(), inside.lightness() + 10) << "the hairline shows: " << edge.name().toStdString();
        run.press("textColorCancel");
        // finish lets the coroutine end before the run goes out of scope.
        run.finish();
    }
    qApp->setStyleSheet(sheetBefore);
}
