/*
 * Checks the dark theme by its outputs: first the role colours and the opacity helper, then real
 * widgets styled as the application would be and grabbed to images, whose pixels are compared with
 * role colours within a tolerance. themed copies the style, palette and sheet onto a single
 * widget, and near compares colour channels. inkOf picks the strongest text pixel of an image.
 * Each widget test shows its widget, grabs it and reads chosen pixels, so results depend on the
 * widget's size and where the pixel is sampled.
 */
#include "app/theme.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace quilra {
namespace {

TEST(QuilraThemeTest, PaletteRolesHoldTheirColours)
{
    // Each expected value is a full ARGB word, so alpha is checked as well; Hairline is the one
    // entry here whose alpha is below 0xFF.
    const std::pair<ThemeRole, QRgb> roles[] = {
        {ThemeRole::Gold, 0xFFD5A96A},  {ThemeRole::Background, 0xFF12110F}, {ThemeRole::Panel, 0xFF0C0B0A},
        {ThemeRole::Raised, 0xFF1A1916}, {ThemeRole::Text, 0xFFEDE9DF},      {ThemeRole::Muted, 0xFFAAA69C},
        {ThemeRole::Hairline, 0x30EDE9DF}, {ThemeRole::Error, 0xFFCF6679},    {ThemeRole::ErrorText, 0xFFFFC9B8},
        {ThemeRole::ErrorBox, 0xFF3A1F1A},
    };
    for (const auto& [role, argb] : roles)
        EXPECT_EQ(QuilraTheme::color(role).rgba(), argb) << int(role);
    // withOpacity scales the role's own alpha rather than replacing it: Gold is opaque, so 0.22
    // gives qRound(56.1) = 56, while Hairline's 0x30 (48) at 0.5 gives 24.
    EXPECT_EQ(QuilraTheme::withOpacity(ThemeRole::Gold, 0.22).alpha(), qRound(255 * 0.22));
    EXPECT_EQ(QuilraTheme::withOpacity(ThemeRole::Hairline, 0.5).alpha(), qRound(0x30 * 0.5));

    const Theme theme = QuilraTheme::dark();
    EXPECT_EQ(theme.font.family(), QStringLiteral("Inter"));
    EXPECT_EQ(theme.palette.color(QPalette::Window), QuilraTheme::background());
    EXPECT_EQ(theme.palette.color(QPalette::Highlight), QuilraTheme::gold());
    EXPECT_FALSE(theme.styleSheet.isEmpty());
    // An '@' left in the sheet would mean a role placeholder was never filled in.
    EXPECT_FALSE(theme.styleSheet.contains(QLatin1Char('@'))) << "unfilled role in the style sheet";
}

// The style sheet and style on one widget, as QuilraTheme::apply sets them on the application.
template<typename W>
std::unique_ptr<W> themed(std::unique_ptr<W> widget)
{
    const Theme theme = QuilraTheme::dark();
    widget->setStyle(QuilraTheme::createStyle());
    widget->setPalette(theme.palette);
    widget->setStyleSheet(theme.styleSheet);
    return widget;
}

// Compares only red, green and blue, each within the tolerance, and ignores alpha; with the
// default 24, a channel of 0x30 against 0x18 passes and against 0x17 fails.
bool near(QRgb a, QColor b, int tolerance = 24)
{
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance
           && std::abs(qBlue(a) - b.blue()) <= tolerance;
}

TEST(QuilraThemeTest, TextInputBorderTurnsGoldWhenFocused)
{
    auto other = std::make_unique<QLineEdit>();
    auto edit = themed(std::make_unique<QLineEdit>());
    edit->resize(200, 32);
    edit->show();
    const QImage idle = edit->grab().toImage();
    // The middle of an idle field must show the Raised fill closely, within 6 per channel, and the
    // top edge row must not yet look gold.
    EXPECT_TRUE(near(idle.pixel(100, 16), QuilraTheme::raised(), 6));
    EXPECT_FALSE(near(idle.pixel(100, 0), QuilraTheme::gold()));

    edit->activateWindow();
    edit->setFocus();
    // Focus arrives through window activation, which is asynchronous, so the test waits for it
    // before grabbing; without the wait the grab could still show the idle border.
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }));
    const QImage focused = edit->grab().toImage();
    EXPECT_TRUE(near(focused.pixel(100, 0), QuilraTheme::gold())) << std::hex << focused.pixel(100, 0);
}

// A drop-down's list is laid out as the theme's popup menus are: the same roomy rows, the
// text clear of the edges, not the platform's cramped list.
TEST(QuilraThemeTest, DropDownListsHaveTheRowsOfThePopupMenus)
{
    auto menu = themed(std::make_unique<QMenu>());
    QAction* item = menu->addAction(QStringLiteral("YouTube 16:9"));
    menu->ensurePolished();
    menu->adjustSize();
    // The height of one menu row after polishing and sizing is the reference the combo's rows are
    // measured against.
    const int menuRow = menu->actionGeometry(item).height();

    auto combo = themed(std::make_unique<QComboBox>());
    for (const char* text : {"Original", "Free", "IG 1:1", "IG 4:5", "Story 9:16", "YouTube 16:9", "FB 1.91:1",
                             "X 16:9", "LinkedIn 4:5", "Custom"})
        combo->addItem(QString::fromLatin1(text));
    combo->resize(220, 28);
    combo->show();
    combo->showPopup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return combo->view()->isVisible(); }));
    // Row 5 is "YouTube 16:9", the same text as the menu item, so both rows hold the same glyphs;
    // its rect is taken while the popup is still visible.
    const QRect row = combo->view()->visualRect(combo->model()->index(5, 0));
    combo->hidePopup();
    // A row must exceed the font's line height by at least 10 pixels and be within 3 pixels of the
    // menu's row.
    EXPECT_GE(row.height(), combo->view()->fontMetrics().height() + 10) << "cramped rows";
    EXPECT_NEAR(row.height(), menuRow, 3) << "menu rows are " << menuRow;
}

TEST(QuilraThemeTest, CheckedCheckBoxIsGoldAndMenusSitOnThePanel)
{
    auto box = themed(std::make_unique<QCheckBox>(QStringLiteral("Camera")));
    box->resize(120, 24);
    box->show();
    QStyleOptionButton option;
    option.initFrom(box.get());
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box.get());
    // The point sits at the indicator's horizontal centre, 3 pixels below its top, so it samples
    // the indicator's border or fill rather than the tick drawn in its middle.
    const QPoint edge = indicator.topLeft() + QPoint(indicator.width() / 2, 3); // clear of the tick
    EXPECT_FALSE(near(box->grab().toImage().pixel(edge), QuilraTheme::gold()));
    box->setChecked(true);
    EXPECT_TRUE(near(box->grab().toImage().pixel(edge), QuilraTheme::gold())) << std::hex << box->grab().toImage().pixel(edge);

    auto menu = themed(std::make_unique<QMenu>());
    menu->addAction(QStringLiteral("Reveal in file manager"));
    menu->resize(menu->sizeHint());
    const QImage painted = menu->grab().toImage();
    // Two pixels down at mid-width lies away from the item text, so it shows the background the
    // menu is painted with.
    EXPECT_TRUE(near(painted.pixel(painted.width() / 2, 2), QuilraTheme::panel(), 6)) << std::hex << painted.pixel(painted.width() / 2, 2);
}

// The colour the most text-like opaque pixel of a picture has: the one farthest from the
// background.
QColor inkOf(const QImage& image)
{
    // Starting from the background colour with best at -1 makes the first opaque pixel always
    // replace it, so an image without opaque pixels returns the background.
    QColor ink = QuilraTheme::background();
    int best = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() < 250) // edge pixels, whose colour the unpremultiplying exaggerates
                continue;
            // Manhattan distance from the Background role's channels, written out here; a pure
            // white pixel scores (255-18)+(255-17)+(255-15) = 715.
            const int d = std::abs(c.red() - 0x12) + std::abs(c.green() - 0x11) + std::abs(c.blue() - 0x0F);
            if (d > best) {
                best = d;
                ink = c;
            }
        }
    }
    return ink;
}

// A text button in the secondary colour keeps it: the sheet's gold rule for text buttons
// must not win over it (the Crop tab's "Fit" and "Reset").
TEST(QuilraThemeTest, SecondaryTextButtonsAreMutedAndPlainOnesGold)
{
    const struct {
        const char* styleClass;
        QColor ink;
    } cases[] = {{"textSecondary", QuilraTheme::muted()}, {"text", QuilraTheme::gold()}};
    for (const auto& c : cases) {
        auto host = themed(std::make_unique<QWidget>());
        // Filling the host's background means the area behind the button is painted rather than
        // transparent.
        host->setAutoFillBackground(true);
        host->resize(160, 48);
        auto* button = new QPushButton(QStringLiteral("Reset"), host.get());
        QuilraTheme::setStyleClass(button, QString::fromLatin1(c.styleClass));
        // Large and without colour fringes, so that the strokes have pixels of the pure ink.
        QFont font = QuilraTheme::font(28, QFont::Bold);
        font.setStyleStrategy(QFont::NoSubpixelAntialias);
        button->setFont(font);
        button->setGeometry(0, 0, 160, 48);
        host->show();
        // The tolerance of 40 below allows for antialiasing, which blends the ink towards the
        // background.
        const QColor ink = inkOf(button->grab().toImage());
        EXPECT_TRUE(near(ink.rgb(), c.ink, 40)) << c.styleClass << " " << ink.name().toStdString();
    }
}

} // namespace
} // namespace quilra
