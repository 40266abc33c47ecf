// The captions and hints of the tool tabs show whole at the window sizes the app is used at: a
// text that does not fit its width wraps, it is never cut, unless it is one that is meant to
// be cut (a row's label, a folder path).

#include "features/workspace/adjust_tab.h"
#include "features/workspace/mark_export_test_support.h"
#include "features/workspace/tabs/elided_caption.h"
#include "features/workspace/workspace_fixture.h"
#include "features/workspace/workspace_screen.h"
#include "features/workspace/workspace_stage.h"
#include "features/workspace/workspace_tools.h"

#include "app/theme.h"
#include "platform/fonts/app_fonts.h"

#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <functional>

using namespace quilra;
using namespace quilra::test;

namespace {

// Texts that their Part cuts with an ellipsis at one line.
bool cutByDesign(const QLabel* label)
{
    // Labels are matched by object name, so a label of either kind that is renamed is measured
    // like any other.
    static const QStringList names{QStringLiteral("inspectorRowLabel"), QStringLiteral("exportFolderCaption")};
    return names.contains(label->objectName());
}

// Why a label does not show its whole text, or nothing when it does.
QString cutOf(const QLabel* label)
{
    // An ElidedCaption is reported when the text it shows differs from its full text; this is
    // checked before any measuring.
    if (const auto* caption = qobject_cast<const ElidedCaption*>(label);
        caption && caption->text() != caption->fullText())
        return QStringLiteral("shows \"%1\" of \"%2\"").arg(caption->text(), caption->fullText());
    const QString text = label->text();
    // Empty labels are passed over, and so is rich text, whose raw string would be measured with
    // its markup.
    if (text.isEmpty() || label->textFormat() == Qt::RichText)
        return {};
    const QRect box = label->contentsRect();
    if (label->wordWrap()) {
        // For wrapped text, heightForWidth at the label's present width is the height its lines
        // need. Three lines of 18 px in a label 40 px high report "needs 54 px of height, has 40".
        const int needed = label->heightForWidth(label->width());
        if (needed > label->height())
            return QStringLiteral("needs %1 px of height, has %2").arg(needed).arg(label->height());
        // A single word longer than the width still overflows.
        for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (label->fontMetrics().horizontalAdvance(word) > box.width())
                return QStringLiteral("the word \"%1\" is wider than %2 px").arg(word).arg(box.width());
        return {};
    }
    // Unwrapped text is split at its explicit line breaks. The widest line must fit the contents
    // rectangle, which leaves out the margins.
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, label->fontMetrics().horizontalAdvance(line));
    if (widest > box.width())
        return QStringLiteral("needs %1 px of width, has %2").arg(widest).arg(box.width());
    return {};
}

// The application's fonts, style and style sheet while the test runs, as the app shows texts.
class AppLook {
public:
    // The constructor saves the style name, palette, font and style sheet, then applies the app's
    // fonts and theme. The destructor puts all four back, so later tests in the same process see
    // the look they started with.
    AppLook()
        : _style(qApp->style()->name()),
          _palette(QApplication::palette()),
          _font(QApplication::font()),
          _sheet(qApp->styleSheet())
    {
        registerAppFonts();
        QuilraTheme::apply(*qApp);
    }
    ~AppLook()
    {
        qApp->setStyleSheet(_sheet);
        // The style is restored by making a new one from its saved name.
        QApplication::setStyle(QStyleFactory::create(_style));
        QApplication::setPalette(_palette);
        QApplication::setFont(_font);
    }

private:
    QString _style;
    QPalette _palette;
    QFont _font;
    QString _sheet;
};

class TabTextsTest : public WorkspaceTest {
protected:
    // As a member, the look is applied before each test body runs and restored after it.
    AppLook look;

    // Every caption and hint of the open tool's stage shows whole.
    void expectNothingCut(WorkspaceScreen& screen, const std::string& where)
    {
        auto* area = screen.findChild<StageArea*>(QStringLiteral("stageArea"));
        ASSERT_NE(area, nullptr);
        // The test waits until the chosen tool's stage exists and is visible. The extra pass of
        // the event loop lets layouts settle, so widths and heights are final before they are
        // measured.
        ASSERT_TRUE(runUntil([&] { return area->stage() && area->stage()->isVisible(); })) << where;
        QCoreApplication::processEvents();
        int checked = 0;
        for (const QLabel* label : area->stage()->findChildren<QLabel*>()) {
            // Hidden labels are skipped, and so are those cut by design.
            if (!label->isVisible() || cutByDesign(label))
                continue;
            ++checked;
            const QString cut = cutOf(label);
            EXPECT_TRUE(cut.isEmpty()) << where << ": " << label->objectName().toStdString() << " \""
                                       << label->text().toStdString() << "\" " << cut.toStdString();
        }
        // At least one label must be checked, so a stage that shows no labels cannot pass with
        // nothing measured.
        EXPECT_GT(checked, 0) << where;
    }
};

TEST_F(TabTextsTest, CaptionsAndHintsWrapRatherThanCut)
{
    using Setup = std::function<void(WorkspaceController&)>;
    // none leaves the controller as make() built it.
    const Setup none = [](WorkspaceController&) {};
    const struct {
        const char* what;
        int tool;
        Setup setup;
        std::optional<AdjustPane> pane;
    } states[] = {
        {"Crop, Original", cropToolId, none, {}},
        {"Crop, Free",
         cropToolId,
         [](WorkspaceController& c) {
             CropConfig crop = c.crop();
             crop.preset = CropAspectPreset::free;
             await(c.updateCrop(crop));
         },
         {}},
        {"Crop, Custom",
         cropToolId,
         [](WorkspaceController& c) {
             CropConfig crop = c.crop();
             crop.preset = CropAspectPreset::custom;
             await(c.updateCrop(crop));
         },
         {}},
        {"Adjust, Light", adjustToolId, none, AdjustPane::light},
        {"Adjust, Curve", adjustToolId, none, AdjustPane::curve},
        {"Adjust, HSL", adjustToolId, none, AdjustPane::hsl},
        {"Adjust, Mask without masks", adjustToolId, none, AdjustPane::mask},
        {"Adjust, Mask, radial", adjustToolId,
         [](WorkspaceController& c) { await(c.updateAdjust(c.adjust().upsertMask(LocalMask::radial()))); },
         AdjustPane::mask},
        {"Adjust, Mask, linear", adjustToolId,
         [](WorkspaceController& c) { await(c.updateAdjust(AdjustConfig{}.upsertMask(LocalMask::linear()))); },
         AdjustPane::mask},
        {"Caption", captionToolId, none, {}},
        {"Fields", fieldsToolId, none, {}},
        {"Mark, empty library", markToolId, none, {}},
        {"Mark, Studio logo", markToolId, [](WorkspaceController& c) { await(c.useBundledWatermark()); }, {}},
        {"Export, no logos", exportToolId, none, {}},
    };
    const struct {
        const char* name;
        QSize size; // the editor page of a window of 1366 × 860 and of 700 × 900
    } windows[] = {{"1366 × 860", QSize(1366 - 69, 860)}, {"700 × 900", QSize(700, 900 - 64)}};
    for (const auto& w : windows) {
        for (const auto& s : states) {
            const std::string where = std::string(s.what) + " at " + w.name;
            // Each state starts on a new controller. The old one is reset before make() builds the
            // next, so a setup such as an added mask does not carry into the following state. The
            // screen of the previous pass has already gone out of scope by then.
            controller.reset();
            make();
            // Setup runs before the screen is built, so the tool opens on the prepared state.
            s.setup(*controller);
            WorkspaceScreen screen(*controller);
            screen.resize(w.size);
            screen.show();
            screen.selectTool(s.tool);
            // Only the Adjust states name a pane. The test waits for the AdjustTab to appear after
            // selectTool, then selects the pane on it.
            if (s.pane) {
                AdjustTab* tab = nullptr;
                ASSERT_TRUE(runUntil([&] { return (tab = screen.findChild<AdjustTab*>()) != nullptr; }));
                tab->selectPane(*s.pane);
            }
            expectNothingCut(screen, where);
        }
    }
}

TEST_F(TabTextsTest, TheMarkTabsLibraryCaptionWithSavedLogos)
{
    // Three logos are seeded before make(), so the controller reads them and the library caption
    // has a count to show.
    seedLogos(dir, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    make();
    // A new screen is built for each size, on the same controller.
    for (const QSize size : {QSize(1366 - 69, 860), QSize(700, 900 - 64)}) {
        WorkspaceScreen screen(*controller);
        screen.resize(size);
        screen.show();
        screen.selectTool(markToolId);
        expectNothingCut(screen, "Mark with three logos");
    }
}

} // namespace
