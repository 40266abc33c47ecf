// The controls gallery: every tone of the adjustment slider, active and inactive, bipolar
// at -0.5 / 0 / +0.5 and while dragging; the segment bar with each pane selected; the tool
// tabs' small controls, the themed standard widgets and a notice, and with the keyboard's
// focus ring on a slider, a switch and a check box; the app chrome.
#include "screen_states.h"

#include "app/theme.h"
#include "features/workspace/widgets/compact_switch.h"
#include "features/workspace/widgets/inspector_row.h"
#include "features/workspace/widgets/labeled_slider.h"
#include "widgets/adjust_segment_bar.h"
#include "widgets/adjust_slider.h"
#include "widgets/icons.h"
#include "widgets/notice_host.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace quilra::screens {
namespace {

QString percentText(double v, bool signedRange)
{
    const long n = std::lround(v * 100);
    return (signedRange && n >= 1 ? QStringLiteral("+") : QString()) + QString::number(n);
}

// The slider is returned as an AdjustSlider. The sign rule is taken from the range here and from
// isBipolar() on later changes.
AdjustSlider* slider(const QString& label, double min, double max, double value, AdjustSliderTone tone)
{
    auto* s = new LabeledSlider(label, min, max, std::nullopt, tone);
    // The first text matches what a later value change produces through the connection below. That
    // connection's context object is the slider itself, so the connection ends when the slider is
    // destroyed.
    s->setValueAndText(value, percentText(value, min < 0 && max > 0));
    // Behaves as in a tab: the owner takes every value back.
    QObject::connect(s, &AdjustSlider::valueChanged, s,
                     [s](double v) { s->setValueAndText(v, percentText(v, s->isBipolar())); });
    return s;
}

// Wraps the content in 24/20 margins. The trailing stretch keeps the content at the top however
// tall the window is, and auto-fill paints the window background behind it.
QWidget* galleryRoot(QWidget* content)
{
    auto* root = new QWidget;
    root->setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(root);
    outer->setContentsMargins(24, 20, 24, 20);
    outer->addWidget(content);
    outer->addStretch(1);
    return root;
}

// A small demibold label in the theme's muted colour, passed to a style sheet as an ARGB hex
// colour.
QLabel* caption(const QString& text)
{
    auto* label = new QLabel(text);
    label->setFont(QuilraTheme::font(11, QFont::DemiBold));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(QuilraTheme::muted().name(QColor::HexArgb)));
    return label;
}

// Sliders are laid out two per row by index: i / 2 is the row and i % 2 the column. The 13 specs
// fill rows 0 to 6, with the last alone in column 0. The dragging slider lands at i = 13 (row 6,
// column 1) and the disabled one at i = 14 (row 7, column 0).
std::unique_ptr<QWidget> buildSliders(const StateContext&)
{
    auto* grid = new QWidget;
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(32);
    layout->setVerticalSpacing(0);
    struct Spec {
        const char* label;
        double min;
        double max;
        double value;
        AdjustSliderTone tone;
    };
    // Covers each tone, bipolar values at -0.5, 0 and +0.5, the lower bound of a 0.05..0.6 range,
    // and a value of 1.7 outside 0..1.
    const Spec specs[] = {
        {"Exposure", -1, 1, -0.5, AdjustSliderTone::Plain},   {"Contrast", -1, 1, 0.0, AdjustSliderTone::Plain},
        {"Highlights", -1, 1, 0.5, AdjustSliderTone::Plain},  {"Fade", 0, 1, 0.0, AdjustSliderTone::Plain},
        {"Texture", 0, 1, 0.35, AdjustSliderTone::Plain},     {"Midpoint", 0.05, 0.6, 0.05, AdjustSliderTone::Plain},
        {"Warmth", -1, 1, 0.3, AdjustSliderTone::Warmth},     {"Tint", -1, 1, 0.0, AdjustSliderTone::Tint},
        {"Saturation", -1, 1, -0.4, AdjustSliderTone::Saturation}, {"Vibrance", -1, 1, 0.0, AdjustSliderTone::Saturation},
        {"Hue", -1, 1, 0.6, AdjustSliderTone::Hue},           {"Hue shift", -1, 1, 0.0, AdjustSliderTone::Hue},
        {"Out of range (1.7 of 0..1)", 0, 1, 1.7, AdjustSliderTone::Plain},
    };
    int i = 0;
    for (const Spec& s : specs) {
        layout->addWidget(slider(QString::fromLatin1(s.label), s.min, s.max, s.value, s.tone), i / 2, i % 2);
        ++i;
    }
    auto* dragging = slider(QStringLiteral("Dragging"), -1, 1, 0.22, AdjustSliderTone::Plain);
    // The object name lets slidersReady find this slider among the grid's children.
    dragging->setObjectName(QStringLiteral("draggingSlider"));
    layout->addWidget(dragging, i / 2, i % 2);
    ++i;
    auto* disabled = slider(QStringLiteral("Disabled"), -1, 1, 0.4, AdjustSliderTone::Warmth);
    // Disabled after its value is set, so a non-zero warmth value is drawn in the inactive look.
    disabled->setEnabled(false);
    layout->addWidget(disabled, i / 2, i % 2);
    return std::unique_ptr<QWidget>(galleryRoot(grid));
}

// Holds the "Dragging" slider's button down at its thumb once it is laid out.
bool slidersReady(QWidget* root)
{
    auto* s = root->findChild<AdjustSlider*>(QStringLiteral("draggingSlider"));
    // The press needs final geometry. Until the slider is at least 100 px wide, the poll returns
    // false and tries again later.
    if (s == nullptr || s->width() < 100)
        return false;
    // The press is sent once. sendEvent delivers it synchronously and no release follows, so the
    // slider is still dragging when grabbed. Later polls only check isDragging.
    if (!s->isDragging()) {
        // A local point at the thumb's centre on the track's vertical middle, with the matching
        // global position for the event.
        const QPointF at(s->thumbCenterX(), s->trackRect().center().y());
        QMouseEvent press(QEvent::MouseButtonPress, at, s->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(s, &press);
    }
    return s->isDragging();
}

// Six panes in segment-bar order, each item pairing an icon name with a label.
QList<AdjustSegmentItem> adjustPanes()
{
    return {{QStringLiteral("light_mode"), QStringLiteral("Light")},   {QStringLiteral("palette"), QStringLiteral("Color")},
            {QStringLiteral("show_chart"), QStringLiteral("Curve")},   {QStringLiteral("colorize"), QStringLiteral("HSL")},
            {QStringLiteral("auto_awesome"), QStringLiteral("FX")},    {QStringLiteral("filter_center_focus"), QStringLiteral("Mask")}};
}

// Four columns. Row 0 holds filled, outlined, checked-chip and unchecked-chip buttons. Row 1 holds
// two check boxes and a 40% progress bar spanning two columns. Row 2 holds a line edit spanning
// two columns, a combo box, and a spin box at 1.5 in 0.1..10.
QWidget* themedSamples()
{
    auto* box = new QWidget;
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    auto* filled = new QPushButton(QStringLiteral("Export all"));
    QuilraTheme::setStyleClass(filled, QStringLiteral("filled"));
    auto* outlined = new QPushButton(QStringLiteral("Open folder"));
    QuilraTheme::setStyleClass(outlined, QStringLiteral("outlined"));
    auto* chip = new QPushButton(QStringLiteral("RAW"));
    chip->setCheckable(true);
    chip->setChecked(true);
    QuilraTheme::setStyleClass(chip, QStringLiteral("chip"));
    auto* chipOff = new QPushButton(QStringLiteral("JPEG"));
    chipOff->setCheckable(true);
    QuilraTheme::setStyleClass(chipOff, QStringLiteral("chip"));
    grid->addWidget(filled, 0, 0);
    grid->addWidget(outlined, 0, 1);
    grid->addWidget(chip, 0, 2);
    grid->addWidget(chipOff, 0, 3);

    auto* checked = new QCheckBox(QStringLiteral("Camera"));
    checked->setChecked(true);
    grid->addWidget(checked, 1, 0);
    grid->addWidget(new QCheckBox(QStringLiteral("Lens")), 1, 1);
    auto* progress = new QProgressBar;
    progress->setRange(0, 100);
    progress->setValue(40);
    grid->addWidget(progress, 1, 2, 1, 2);

    auto* focused = new QLineEdit;
    // The object name lets segmentsReady find the field it focuses.
    focused->setObjectName(QStringLiteral("focusedInput"));
    focused->setPlaceholderText(QStringLiteral("Optional notes"));
    grid->addWidget(focused, 2, 0, 1, 2);
    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("Bottom bar"), QStringLiteral("Top left")});
    grid->addWidget(combo, 2, 2);
    auto* spin = new QDoubleSpinBox;
    spin->setRange(0.1, 10);
    spin->setValue(1.5);
    grid->addWidget(spin, 2, 3);
    return box;
}

std::unique_ptr<QWidget> buildSegments(const StateContext&)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(caption(QStringLiteral("Segment bar, each pane selected")));
    // One bar per pane, i = 0..5, so each selected look appears once.
    for (int i = 0; i < 6; ++i) {
        auto* bar = new AdjustSegmentBar(adjustPanes());
        bar->setSelectedIndex(i);
        // Connecting the bar's selection back to itself makes a click move the selection, as an
        // owner would.
        QObject::connect(bar, &AdjustSegmentBar::selected, bar, &AdjustSegmentBar::setSelectedIndex);
        column->addWidget(bar);
    }
    auto* narrow = new AdjustSegmentBar(adjustPanes());
    narrow->setSelectedIndex(5);
    // The 220-px limit makes the bar scroll sideways, as its caption says; the last pane is
    // selected.
    narrow->setMaximumWidth(220);
    column->addWidget(caption(QStringLiteral("Narrow: scrolls sideways")));
    column->addWidget(narrow);

    column->addSpacing(8);
    column->addWidget(caption(QStringLiteral("Tool tab rows")));
    // Two tool-tab rows: the first with its switch on, the second off with a longer label.
    auto* on = new CompactSwitch;
    on->setValue(true);
    auto* onText = new QLabel(QStringLiteral("On"));
    onText->setFont(QuilraTheme::font(11));
    column->addWidget(new InspectorRow(QStringLiteral("Field names"), on, onText));
    auto* off = new CompactSwitch;
    auto* offText = new QLabel(QStringLiteral("OM-1"));
    offText->setFont(QuilraTheme::font(11));
    column->addWidget(new InspectorRow(QStringLiteral("Field names shown in full"), off, offText));
    auto* opacity = new LabeledSlider(QStringLiteral("Opacity"), 0, 1, 20);
    // The value 0.6 is shown with the text "60%".
    opacity->setValueAndText(0.6, QStringLiteral("60%"));
    column->addWidget(opacity);

    column->addWidget(caption(QStringLiteral("Themed widgets")));
    column->addWidget(themedSamples());
    // Keeps the column at most 640 px wide, even in the 1366-px window.
    content->setMaximumWidth(640);
    return std::unique_ptr<QWidget>(galleryRoot(content));
}

// Runs on each poll. It focuses the notes field and raises a notice, and it reports ready only
// when both have taken effect. Without a notice host it never returns true, and the tool waits out
// the 350 ms settle time.
bool segmentsReady(QWidget* root)
{
    auto* input = root->findChild<QLineEdit*>(QStringLiteral("focusedInput"));
    if (input == nullptr)
        return false;
    if (!input->hasFocus()) {
        // The window is activated before focusing, because an inactive offscreen window does not
        // give out focus.
        root->activateWindow();
        input->setFocus();
    }
    // A guarded pointer, so a host deleted while the notice is shown reads as absent.
    QPointer<NoticeHost> host = NoticeHost::of(root);
    // Shown only while no text is showing, so repeated polls do not show the same notice again.
    if (host && host->currentText().isEmpty())
        host->showNotice(QStringLiteral("Saved DSC_0042.jpg (1/3)"));
    return input->hasFocus() && host && !host->currentText().isEmpty();
}

// A checkable tool button with an outlined icon built from muted and gold roles. The checked flag
// marks the current destination.
QToolButton* navItem(const QString& icon, const QString& label, bool checked, Qt::ToolButtonStyle style)
{
    auto* b = new QToolButton;
    b->setText(label);
    b->setIcon(quilraIcon(icon, ThemeRole::Muted, IconStyle::Outlined, ThemeRole::Gold));
    b->setCheckable(true);
    b->setChecked(checked);
    b->setToolButtonStyle(style);
    QuilraTheme::setStyleClass(b, QStringLiteral("navItem"));
    return b;
}

// App bar, navigation rail and bar, list tiles and a popup menu as the style sheet draws them.
std::unique_ptr<QWidget> buildChrome(const StateContext&)
{
    // A rail on the left, then a column holding the app bar, the body and the bottom navigation
    // bar, which takes the remaining width.
    auto root = std::make_unique<QWidget>();
    root->setAutoFillBackground(true);
    auto* outer = new QHBoxLayout(root.get());
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* rail = new QWidget;
    QuilraTheme::setStyleClass(rail, QStringLiteral("navigationRail"));
    // WA_StyledBackground makes a plain QWidget paint its style-sheet background.
    rail->setAttribute(Qt::WA_StyledBackground);
    auto* railColumn = new QVBoxLayout(rail);
    railColumn->setContentsMargins(6, 12, 6, 12);
    railColumn->setSpacing(8);
    railColumn->addWidget(navItem(QStringLiteral("photo_library"), QStringLiteral("Library"), true, Qt::ToolButtonTextUnderIcon));
    railColumn->addWidget(navItem(QStringLiteral("tune"), QStringLiteral("Editor"), false, Qt::ToolButtonTextUnderIcon));
    railColumn->addWidget(navItem(QStringLiteral("photo_camera"), QStringLiteral("Shutter"), false, Qt::ToolButtonTextUnderIcon));
    railColumn->addStretch(1);
    outer->addWidget(rail);

    auto* main = new QWidget;
    auto* column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* appBar = new QWidget;
    appBar->setAttribute(Qt::WA_StyledBackground);
    QuilraTheme::setStyleClass(appBar, QStringLiteral("appBar"));
    appBar->setFixedHeight(52);
    auto* barRow = new QHBoxLayout(appBar);
    barRow->setContentsMargins(16, 0, 16, 0);
    auto* title = new QLabel(QStringLiteral("Quilra ZQ Studio (Beta)"));
    QuilraTheme::setStyleClass(title, QStringLiteral("appBarTitle"));
    barRow->addWidget(title);
    barRow->addStretch(1);
    column->addWidget(appBar);

    auto* body = new QWidget;
    auto* bodyRow = new QHBoxLayout(body);
    bodyRow->setContentsMargins(24, 20, 24, 20);
    bodyRow->setSpacing(24);
    auto* list = new QListWidget;
    QuilraTheme::setStyleClass(list, QStringLiteral("listTile"));
    list->setIconSize(QSize(18, 18));
    // Four tiles made from icon-name and text pairs. Row 1 is made current so the selected-tile
    // look appears.
    for (const auto& [icon, text] : {std::pair{"folder", "Pictures"}, std::pair{"folder_open", "2026-12 Lisbon"},
                                      std::pair{"collections", "Portfolio"}, std::pair{"image", "DSC_0042.NEF"}})
        list->addItem(new QListWidgetItem(quilraIcon(QString::fromLatin1(icon)), QString::fromLatin1(text)));
    list->setCurrentRow(1);
    list->setMaximumWidth(260);
    bodyRow->addWidget(list, 0, Qt::AlignTop);

    // A popup menu would not show in the window's grab. So the menu is polished, sized to its hint
    // and grabbed into a pixmap, which a label shows beside the list. The menu stays hidden,
    // parented to body.
    auto* menu = new QMenu(body);
    menu->addAction(quilraIcon(QStringLiteral("image")), QStringLiteral("View"));
    menu->addAction(quilraIcon(QStringLiteral("edit")), QStringLiteral("Edit"));
    menu->addSeparator();
    menu->addAction(QStringLiteral("Open with default app"));
    menu->addAction(QStringLiteral("Edit with…"));
    menu->addAction(QStringLiteral("Reveal in file manager"));
    // Polishing first applies the style sheet, so both the size hint and the grab reflect the
    // themed menu.
    menu->ensurePolished();
    menu->resize(menu->sizeHint());
    auto* menuShot = new QLabel;
    menuShot->setObjectName(QStringLiteral("menuShot"));
    menuShot->setPixmap(menu->grab());
    bodyRow->addWidget(menuShot, 0, Qt::AlignTop);
    bodyRow->addStretch(1);
    column->addWidget(body, 1);

    auto* navBar = new QWidget;
    navBar->setAttribute(Qt::WA_StyledBackground);
    QuilraTheme::setStyleClass(navBar, QStringLiteral("navigationBar"));
    auto* barItems = new QHBoxLayout(navBar);
    barItems->setContentsMargins(12, 6, 12, 6);
    barItems->addWidget(navItem(QStringLiteral("photo_library"), QStringLiteral("Library"), false, Qt::ToolButtonTextUnderIcon));
    // Editor is checked in the bottom bar while Library is checked in the rail, so each shows both
    // checked and unchecked items.
    barItems->addWidget(navItem(QStringLiteral("tune"), QStringLiteral("Editor"), true, Qt::ToolButtonTextUnderIcon));
    barItems->addWidget(navItem(QStringLiteral("photo_camera"), QStringLiteral("Shutter"), false, Qt::ToolButtonTextUnderIcon));
    column->addWidget(navBar);
    outer->addWidget(main, 1);
    return root;
}

// The tool tabs' controls with the keyboard's focus ring on one of them: the first widget of
// type T, focused as Tab focuses it.
template<typename T>
ScreenState focusRingState(const char* name, const std::vector<QSize>& sizes)
{
    // Reuses the segments gallery as content and renders it at the given sizes with a 350 ms
    // settle time. Only which widget takes focus differs between these states.
    return {QString::fromLatin1(name), sizes, buildSegments,
            [](QWidget* root) {
                // findChild searches the whole tree and returns the first match of type T. If none
                // exists, the state never reports ready.
                T* target = root->findChild<T*>();
                if (!target)
                    return false;
                if (QApplication::focusWidget() != target) {
                    // Offscreen windows are not activated on their own; focus events need it.
                    QApplication::setActiveWindow(root->window());
                    // TabFocusReason focuses the widget as keyboard navigation does, not as a
                    // mouse click does.
                    target->setFocus(Qt::TabFocusReason);
                }
                // Ready only when the application's focus widget is the target itself.
                return QApplication::focusWidget() == target;
            },
            350};
}

// Every gallery is rendered at both sizes.
const std::vector<QSize> gallerySizes = {QSize(1366, 860), QSize(700, 900)};
// Settle times are 250 ms for the sliders and 350 ms for the segments and focus rings. The chrome
// has no ready check and settles for 200 ms.
const bool registeredSliders =
    registerState({QStringLiteral("controls-sliders"), gallerySizes, buildSliders, slidersReady, 250});
const bool registeredSegments =
    registerState({QStringLiteral("controls-segments"), gallerySizes, buildSegments, segmentsReady, 350});
const bool registeredChrome = registerState({QStringLiteral("controls-chrome"), gallerySizes, buildChrome, {}, 200});
// Chained with &&, so a false return stops the later focus states from registering.
const bool registeredFocusRings = registerState(focusRingState<AdjustSlider>("controls-focus-slider", gallerySizes))
                                  && registerState(focusRingState<CompactSwitch>("controls-focus-switch", gallerySizes))
                                  && registerState(focusRingState<QCheckBox>("controls-focus-checkbox", gallerySizes));

} // namespace
} // namespace quilra::screens
