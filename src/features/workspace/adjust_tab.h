#pragma once

#include "domain/adjust_config.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quilra {

class AdjustSegmentBar;
enum class AdjustSliderTone;
class CompactSwitch;
class FlowLayout;
class HistogramPanel;
class HslSwatch;
class InspectorRow;
class LabeledSlider;
class ToneCurvePreview;
class WorkspaceController;

// The panes of the Adjust tab, in the order of its pane bar.
enum class AdjustPane { light, color, curve, hsl, effects, mask };

// A slider's value text: the value × 100 rounded half away from zero; a signed text puts "+"
// before values of 1 and more.
QString adjustValueText(double value, bool signedText);

// The body of the editor's Adjust tool: the histogram, the pane bar and the controls of the
// chosen pane. It keeps no adjustment values: every control derives a new configuration from
// the controller's and hands it to updateAdjust; sync() shows the controller's values again.
// The chosen mask belongs to the screen: the tab shows `selectedMaskId` (or the first mask
// when that id is gone) and asks for another through the mask-selection callback.
class AdjustTab : public QWidget {
    Q_OBJECT

public:
    using PaneCallback = std::function<void(AdjustPane)>;
    using MaskCallback = std::function<void(std::optional<QString>)>;

    AdjustTab(WorkspaceController& controller, QWidget* parent = nullptr);

    void setPaneChangedCallback(PaneCallback callback) { _onPane = std::move(callback); }
    void setMaskSelectionCallback(MaskCallback callback) { _onMask = std::move(callback); }
    void setSelectedMaskId(std::optional<QString> id);
    const std::optional<QString>& selectedMaskId() const { return _selectedMaskId; }

    AdjustPane pane() const { return _pane; }
    HslBand band() const { return _band; }
    void selectPane(AdjustPane pane);
    void selectBand(HslBand band);

    // The mask whose controls are shown: the one with `selectedMaskId`, else the first.
    const LocalMask* selectedMask(const AdjustConfig& config) const;
    static QString paneLabel(AdjustPane pane);
    static QString bandLabel(HslBand band);

public Q_SLOTS:
    void sync();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct GlobalSlider {
        LabeledSlider* slider;
        double AdjustConfig::*field;
        bool signedText;
    };
    struct MaskSlider {
        LabeledSlider* slider;
        double LocalMask::*field;
        bool signedText;
        bool radialOnly;
    };
    struct BandSlider {
        LabeledSlider* slider;
        double HslBandValues::*field;
    };

    void buildGlobalPane(AdjustPane pane, QVBoxLayout* layout);
    QWidget* buildCurvePane();
    QWidget* buildHslPane();
    QWidget* buildMaskPane();
    LabeledSlider* addGlobalSlider(QVBoxLayout* layout, const char* name, const QString& label,
                                   double AdjustConfig::*field, double min, double max, bool signedText,
                                   AdjustSliderTone tone);

    void set(const AdjustConfig& config);
    void selectMask(std::optional<QString> id);
    void addMask(LocalMaskKind kind);
    void deleteMask();
    void resetCurrentPane();
    void syncPane();
    void syncHsl(const AdjustConfig& config);
    void syncMasks(const AdjustConfig& config);

    WorkspaceController& _controller;
    PaneCallback _onPane;
    MaskCallback _onMask;
    std::optional<QString> _selectedMaskId;
    AdjustPane _pane = AdjustPane::light;
    HslBand _band = HslBand::reds;
    bool _firstFrameReported = false;

    HistogramPanel* _histogram;
    AdjustSegmentBar* _paneBar;
    std::vector<QWidget*> _pages; // by pane
    std::vector<GlobalSlider> _globalSliders;
    ToneCurvePreview* _curve = nullptr;
    std::vector<HslSwatch*> _swatches;
    QLabel* _bandName = nullptr;
    std::vector<BandSlider> _bandSliders;
    FlowLayout* _chipRow = nullptr;
    std::vector<QPushButton*> _maskChips;
    QPushButton* _addRadial = nullptr;
    QPushButton* _addLinear = nullptr;
    QLabel* _addMaskHint = nullptr;
    QWidget* _maskControls = nullptr;
    std::vector<MaskSlider> _maskSliders;
    CompactSwitch* _invert = nullptr;
    QLabel* _handleHint = nullptr;
    QPushButton* _reset;
};

} // namespace quilra
