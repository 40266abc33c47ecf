/*
 * Tests for the overlay tab: opacity and plate, which set each other, the position, font, names
 * and size controls, the text colour dialog and the notes field. overlayBecomes waits for the
 * overlay to reach a state and then for a later notification, so widget checks see the synced tab.
 * Without a photo, the notes field edits the shared notes saved with the overlay. With a photo,
 * its identity is that photo's id and it edits the photo's notes held by the controller.
 */
#include "features/workspace/tabs/overlay_tab.h"
#include "features/workspace/widgets/inspector_row.h"

#include "domain/caption_font.h"
#include "features/workspace/tab_test_support.h"
#include "features/workspace/tabs/notes_field.h"
#include "features/workspace/widgets/compact_switch.h"
#include "features/workspace/widgets/labeled_slider.h"
#include "features/workspace/workspace_fixture.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>

using namespace quilra;
using namespace quilra::test;

namespace {

class OverlayTabTest : public WorkspaceTest {
protected:
    // Built once per test, after make(); it is sized and shown so layout and visibility checks
    // refer to a laid-out widget.
    OverlayTab& tab()
    {
        if (!_tab) {
            _tab = std::make_unique<OverlayTab>(*controller);
            _tab->resize(320, 420);
            _tab->show();
        }
        return *_tab;
    }
    template<typename T>
    T* child(const char* name)
    {
        return tab().findChild<T*>(QString::fromLatin1(name));
    }
    // Waits for the overlay to satisfy `pred`, then for the notify that follows its write, after
    // which the tab shows it.
    bool overlayBecomes(const std::function<bool(const OverlayConfig&)>& pred)
    {
        const int before = notifications;
        const bool reached = runUntil([&] { return pred(controller->overlay()); });
        // Capped at 3 s and unchecked, so only whether the overlay got there decides the result.
        runUntil([&] { return notifications > before; }, std::chrono::milliseconds(3000));
        return reached;
    }
    QDialog* colourDialog() { return tab().findChild<QDialog*>(QStringLiteral("textColorDialog")); }
    void press(QDialog* dialog, const char* name)
    {
        QTest::mouseClick(dialog->findChild<QAbstractButton*>(QString::fromLatin1(name)), Qt::LeftButton);
    }

    std::unique_ptr<OverlayTab> _tab;
};

} // namespace

TEST_F(OverlayTabTest, OpacityDecidesThePlate)
{
    make();
    // The cases bracket the plate's bounds: 0 and 0.05 give None, 0.1 and 0.5 give Soft, and 0.85
    // and 0.9 give Solid. They alternate so that each step changes the plate. The text is the
    // opacity as a whole percent.
    const struct {
        double at;
        CaptionBackground plate;
        const char* plateLabel;
        QString text;
    } cases[] = {
        {0.0, CaptionBackground::transparent, "None", QStringLiteral("0%")},
        {0.9, CaptionBackground::solid, "Solid", QStringLiteral("90%")},
        {0.5, CaptionBackground::soft, "Soft", QStringLiteral("50%")},
        {0.05, CaptionBackground::transparent, "None", QStringLiteral("5%")},
        {0.85, CaptionBackground::solid, "Solid", QStringLiteral("85%")},
        {0.1, CaptionBackground::soft, "Soft", QStringLiteral("10%")},
    };
    auto* opacity = child<LabeledSlider>("overlayOpacity");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        tapSlider(opacity, c.at);
        // The 1e-9 tolerance requires the tap to land on the value itself, not on a neighbouring
        // step.
        ASSERT_TRUE(overlayBecomes([&](const OverlayConfig& o) { return std::abs(o.captionOpacity - c.at) < 1e-9; }));
        EXPECT_EQ(controller->overlay().captionBackground, c.plate);
        EXPECT_EQ(opacity->valueText(), c.text);
        EXPECT_EQ(child<QComboBox>("overlayPlate")->currentText(), QString::fromLatin1(c.plateLabel));
    }
}

TEST_F(OverlayTabTest, PlateSetsItsDefaultOpacity)
{
    make();
    const struct {
        const char* plate;
        CaptionBackground background;
        double opacity;
        QString text;
    } cases[] = {
        {"Solid", CaptionBackground::solid, 0.9, QStringLiteral("90%")},
        {"None", CaptionBackground::transparent, 0.0, QStringLiteral("0%")},
        {"Soft", CaptionBackground::soft, 0.6, QStringLiteral("60%")},
    };
    // Choosing a plate writes both the plate and that plate's own opacity, and the slider text
    // follows the new opacity.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plate);
        choose(child<QComboBox>("overlayPlate"), QString::fromLatin1(c.plate));
        ASSERT_TRUE(overlayBecomes([&](const OverlayConfig& o) { return o.captionBackground == c.background; }));
        EXPECT_DOUBLE_EQ(controller->overlay().captionOpacity, c.opacity);
        EXPECT_EQ(child<LabeledSlider>("overlayOpacity")->valueText(), c.text);
    }
}

TEST_F(OverlayTabTest, DropDownsSwitchAndSize)
{
    make();
    EXPECT_EQ(child<LabeledSlider>("overlaySize")->valueText(), QStringLiteral("16"));
    EXPECT_EQ(child<QLabel>("overlayShowLabelsState")->text(), QStringLiteral("On"));

    choose(child<QComboBox>("overlayPosition"), QStringLiteral("Top right"));
    ASSERT_TRUE(overlayBecomes([](const OverlayConfig& o) { return o.layout == LayoutMode::cornerTopRight; }));

    auto* font = child<QComboBox>("overlayFont");
    ASSERT_EQ(font->count(), captionFontCount);
    for (int i = 0; i < font->count(); ++i)
        EXPECT_EQ(font->itemData(i, Qt::FontRole).value<QFont>().family(), captionFontFamily(allCaptionFonts()[i]))
            << "each font's label is drawn in its own family";
    choose(font, captionFontLabel(CaptionFont::oswald));
    ASSERT_TRUE(overlayBecomes([](const OverlayConfig& o) { return o.font == CaptionFont::oswald; }));

    auto* names = child<CompactSwitch>("overlayShowLabels");
    QTest::mouseClick(names, Qt::LeftButton, {}, names->switchRect().center().toPoint());
    ASSERT_TRUE(overlayBecomes([](const OverlayConfig& o) { return !o.showLabels; }));
    EXPECT_EQ(child<QLabel>("overlayShowLabelsState")->text(), QStringLiteral("Off"));

    // Tapping at 0.04 must write a fontScale of 0.04, which the slider labels "40".
    tapSlider(child<LabeledSlider>("overlaySize"), 0.04);
    ASSERT_TRUE(overlayBecomes([](const OverlayConfig& o) { return std::abs(o.fontScale - 0.04) < 1e-3; }));
    EXPECT_EQ(child<LabeledSlider>("overlaySize")->valueText(), QStringLiteral("40"));
    EXPECT_EQ(controller->overlay().layout, LayoutMode::cornerTopRight) << "each change keeps the others";
    EXPECT_EQ(controller->overlay().font, CaptionFont::oswald);
}

TEST_F(OverlayTabTest, TextColourDialog)
{
    make();
    const std::uint32_t before = controller->overlay().textColorValue;
    auto* swatch = child<QAbstractButton>("overlayTextColor");

    // The first open is cancelled, and a 30 ms wait then gives any stray write time to land before
    // the colour is compared.
    QTest::mouseClick(swatch, Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return colourDialog() && colourDialog()->isVisible(); }));
    press(colourDialog(), "textColorCancel");
    ASSERT_TRUE(runUntil([&] { return !colourDialog() || !colourDialog()->isVisible(); }));
    spinFor(std::chrono::milliseconds(30));
    EXPECT_EQ(controller->overlay().textColorValue, before) << "cancelling changes nothing";

    QTest::mouseClick(swatch, Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return colourDialog() && colourDialog()->isVisible(); }));
    press(colourDialog(), "textColorSwatch4"); // 0xFFFF6B6B
    press(colourDialog(), "textColorApply");
    ASSERT_TRUE(overlayBecomes([](const OverlayConfig& o) { return o.textColorValue == 0xFFFF6B6B; }));
}

// The 32-high field stands whole in its row, its bottom edge included.
TEST_F(OverlayTabTest, TheNotesFieldIsNotClippedByItsRow)
{
    make();
    NotesField* field = tab().notesField();
    // Layout is applied through events, so pending events are processed before any geometry is
    // read.
    QCoreApplication::processEvents();
    ASSERT_EQ(field->height(), NotesField::fieldHeight);
    QWidget* row = field->parentWidget();
    // Climbs to the nearest InspectorRow ancestor, ending at null if there is none.
    while (row && !qobject_cast<InspectorRow*>(row))
        row = row->parentWidget();
    ASSERT_NE(row, nullptr);
    // The field's rectangle, mapped into the row, must lie inside the row, and its visible region
    // must cover its full height, so no parent clips the field.
    const QRect inRow(field->mapTo(row, QPoint(0, 0)), field->size());
    EXPECT_TRUE(row->rect().contains(inRow)) << inRow.bottom() << " in a row " << row->height() << " high";
    const QRect visible = field->visibleRegion().boundingRect();
    EXPECT_EQ(visible.height(), NotesField::fieldHeight) << "the bottom edge is drawn";
}

TEST_F(OverlayTabTest, NotesWithoutAPhotoAreTheSharedSavedNotes)
{
    make();
    NotesField* field = tab().notesField();
    // With no photo open, the field's identity is the fixed "default-notes".
    EXPECT_EQ(field->identity(), QStringLiteral("default-notes"));
    QTest::keyClicks(field, QStringLiteral("Kodak"));
    field->setCursorPosition(2);
    QTest::keyClicks(field, QStringLiteral("--"));
    // Typing "Kodak", moving the cursor to 2 and typing "--" gives "Ko--dak", with the cursor at 2
    // + 2 = 4. The field stays the same object throughout, so the notifies from these writes do
    // not replace it.
    ASSERT_TRUE(overlayBecomes([](const OverlayConfig& o) { return o.notes == QStringLiteral("Ko--dak"); }));
    EXPECT_EQ(tab().notesField(), field) << "the field lives on while typing";
    EXPECT_EQ(field->cursorPosition(), 4);
    EXPECT_EQ(store().overlay().notes, QStringLiteral("Ko--dak")) << "saved with the overlay settings";
}

TEST_F(OverlayTabTest, NotesWithAPhotoStayWithThatPhotoInMemory)
{
    OverlayConfig shared;
    shared.notes = QStringLiteral("shared");
    await(store().saveOverlay(shared));
    make();
    open(photos(2));
    NotesField* field = tab().notesField();
    // With a photo open, the identity is that photo's id.
    EXPECT_EQ(field->identity(), controller->current()->id);
    EXPECT_EQ(field->text(), QStringLiteral("shared")) << "a photo without notes starts from the shared notes";

    field->clear();
    QTest::keyClicks(field, QStringLiteral("first"));
    // Read straight after typing, with no wait: the photo's notes update as each key lands, while
    // the shared overlay notes and the store stay "shared".
    EXPECT_EQ(controller->current()->notes, QStringLiteral("first"));
    EXPECT_EQ(tab().notesField(), field);
    EXPECT_EQ(field->cursorPosition(), 5);
    EXPECT_EQ(controller->overlay().notes, QStringLiteral("shared"));
    EXPECT_EQ(store().overlay().notes, QStringLiteral("shared")) << "photo notes are never saved";

    // Selecting the other photo swaps the field, and selecting the first again shows the notes
    // kept for it.
    await(controller->selectPhoto(1));
    ASSERT_NE(tab().notesField(), nullptr);
    EXPECT_EQ(tab().notesField()->text(), QStringLiteral("shared")) << "another photo, another field";
    await(controller->selectPhoto(0));
    EXPECT_EQ(tab().notesField()->text(), QStringLiteral("first"));

    // Emptied notes keep the typed (empty) text until the field is replaced.
    tab().notesField()->selectAll();
    QTest::keyClick(tab().notesField(), Qt::Key_Backspace);
    // Checked without waiting, like the typing above; the field stays empty rather than showing
    // the shared notes again.
    EXPECT_EQ(controller->current()->notes, QString());
    EXPECT_EQ(tab().notesField()->text(), QString());
}
