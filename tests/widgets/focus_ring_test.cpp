/*
 * These tests install the application-wide focus rings on qApp and drive two fixed-size buttons
 * with real mouse clicks and key presses. Each result is checked twice: through the reported state
 * (keyboardActive, hasKeyboardFocus, ringedWidget) and through pixels grabbed from the widgets. A
 * click gives focus with no ring, and Tab or Backtab gives a ring in the accent colour. A button
 * filled with the accent gets an inner line of the background colour. A control that sets the
 * ownsFocusRing property gets no shared ring.
 */
#include "widgets/focus_ring.h"

#include "app/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace quilra {
namespace {

// Pixels within a small distance of the accent colour.
int accentPixels(QWidget* w)
{
    // Converting to RGB32 gives every pixel an opaque colour, so the comparison below does not
    // depend on the format grab returns.
    const QImage image = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor gold = QuilraTheme::gold();
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The comparison yields 1 or 0 and is added straight to n. The limit applies to the
            // summed distance over three channels, so a pixel off by 15 in each channel sums to 45
            // and is not counted.
            n += std::abs(c.red() - gold.red()) + std::abs(c.green() - gold.green()) + std::abs(c.blue() - gold.blue()) < 40;
        }
    }
    return n;
}

class FocusRingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FocusRings::install(*qApp);
        window = std::make_unique<QWidget>();
        auto* row = new QHBoxLayout(window.get());
        first = new QPushButton(QStringLiteral("First"), window.get());
        second = new QPushButton(QStringLiteral("Second"), window.get());
        for (QPushButton* b : {first, second}) {
            b->setObjectName(b->text());
            // The fixed 120×40 size sets the scale of the thresholds below. For example, 2 × 120
            // is the length of the top and bottom edges together.
            b->setFixedSize(120, 40);
            row->addWidget(b);
        }
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    std::unique_ptr<QWidget> window;
    QPushButton* first = nullptr;
    QPushButton* second = nullptr;
};

TEST_F(FocusRingTest, OnlyTheKeyboardRingsTheFocusedControl)
{
    // A click gives the focus without a ring.
    QTest::mouseClick(first, Qt::LeftButton);
    ASSERT_TRUE(first->hasFocus());
    EXPECT_FALSE(FocusRings::keyboardActive());
    EXPECT_EQ(FocusRings::ringedWidget(), nullptr);
    EXPECT_EQ(accentPixels(first), 0);

    // Tab moves it, ringed in the accent colour.
    QTest::keyClick(first, Qt::Key_Tab);
    ASSERT_TRUE(second->hasFocus());
    EXPECT_TRUE(FocusRings::hasKeyboardFocus(second));
    EXPECT_EQ(FocusRings::ringedWidget(), second);
    // More than 240 accent pixels means at least as many as a one-pixel line along both long
    // edges. The first button must show none at the same time.
    EXPECT_GT(accentPixels(second), 2 * 120);
    EXPECT_EQ(accentPixels(first), 0);

    // The pointer again: the ring goes, though the focus stays.
    QTest::mouseClick(second, Qt::LeftButton);
    EXPECT_TRUE(second->hasFocus());
    EXPECT_EQ(FocusRings::ringedWidget(), nullptr);
    // The focus is unchanged, but a pointer click alone clears the ring.
    EXPECT_EQ(accentPixels(second), 0);
}

TEST_F(FocusRingTest, OnAnAccentFillTheRingHasALineOfTheBackgroundInside)
{
    // Pixels of the background colour along the band 2 to 4 pixels inside the edge.
    const auto innerLine = [](QWidget* w) {
        const QImage image = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QColor dark = QuilraTheme::background();
        int n = 0;
        for (int y = 2; y < image.height() - 2; ++y) {
            for (int x = 2; x < image.width() - 2; ++x) {
                // This skips the interior and keeps only pixels 2 to 4 from an edge. On a 120×40
                // button that is 116×36 minus 110×30, which leaves 876 pixels.
                if (x >= 5 && y >= 5 && x < image.width() - 5 && y < image.height() - 5)
                    continue;
                const QColor c = image.pixelColor(x, y);
                n += std::abs(c.red() - dark.red()) + std::abs(c.green() - dark.green())
                        + std::abs(c.blue() - dark.blue())
                    < 40;
            }
        }
        return n;
    };
    const struct {
        const char* name;
        bool filled;
    } cases[] = {{"a plain button", false}, {"a filled one", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (QPushButton* b : {first, second}) {
            // Both cases paint the button gold with no border. Only the style class set on the
            // next line differs, so any change in the band comes from the ring.
            b->setStyleSheet(
                QStringLiteral("QPushButton { background: %1; border: none; }").arg(QuilraTheme::gold().name()));
            QuilraTheme::setStyleClass(b, c.filled ? QStringLiteral("filled") : QString());
        }
        // The click gives focus without a ring, so withoutRing is the band's baseline count for a
        // focused first button.
        QTest::mouseClick(first, Qt::LeftButton);
        const int withoutRing = innerLine(first);
        QTest::keyClick(first, Qt::Key_Tab);
        ASSERT_EQ(FocusRings::ringedWidget(), second);
        EXPECT_GT(accentPixels(second), 120);
        // Shift+Backtab returns the focus to first by keyboard, so the ring moves with it and the
        // band can be compared with the baseline.
        QTest::keyClick(second, Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_EQ(FocusRings::ringedWidget(), first);
        // A filled button must gain more than 240 background-coloured band pixels over the
        // baseline. A plain one must show exactly the baseline.
        if (c.filled)
            EXPECT_GT(innerLine(first), withoutRing + 2 * 120);
        else
            EXPECT_EQ(innerLine(first), withoutRing);
    }
}

TEST_F(FocusRingTest, AControlThatRingsItselfGetsNoSharedFrame)
{
    // The property is set before the focus arrives. The control still counts as keyboard-focused,
    // but ringedWidget stays null.
    second->setProperty(FocusRings::ownsFocusRing, true);
    QTest::mouseClick(first, Qt::LeftButton);
    QTest::keyClick(first, Qt::Key_Tab);
    ASSERT_TRUE(second->hasFocus());
    EXPECT_TRUE(FocusRings::hasKeyboardFocus(second));
    EXPECT_EQ(FocusRings::ringedWidget(), nullptr);
}

} // namespace
} // namespace quilra
