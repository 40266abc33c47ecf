/*
 * Builds the Fields tool body: a field-names switch with a sample note, then the field grid, and
 * wires them one way to the controller. User input goes out as an overlay update or a toggleField
 * call. The controller's changed signal then calls sync, which reads the overlay back into the
 * switch, the sample and every cell's tick. sync also runs once at the end of construction, so the
 * widgets start in the controller's current state.
 */
#include "features/workspace/tabs/fields_tab.h"

#include "features/workspace/tabs/field_grid.h"
#include "features/workspace/tabs/tab_parts.h"
#include "features/workspace/widgets/compact_switch.h"
#include "features/workspace/widgets/inspector_row.h"
#include "features/workspace/workspace_controller.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace quilra {

FieldsTab::FieldsTab(WorkspaceController& controller, QWidget* parent)
    : QWidget(parent)
    , _controller(controller)
{
    setObjectName(QStringLiteral("fieldsTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _names = new CompactSwitch(this);
    _names->setObjectName(QStringLiteral("fieldsShowLabels"));
    _names->setAccessibleName(QStringLiteral("Field names"));
    _sample = trailingNote(this, "fieldsShowLabelsSample");
    column->addWidget(new InspectorRow(QStringLiteral("Field names"), leftAligned(_names), _sample));
    column->addSpacing(4);
    _grid = new FieldGrid(this);
    column->addWidget(_grid);
    column->addStretch(1);

    connect(_names, &CompactSwitch::valueChanged, this, [this](bool on) {
        // Writes a copy of the overlay with only showLabels changed; run gets the update task and
        // the text to report if it fails.
        _controller.run(_controller.updateOverlay(_controller.overlay().copyWith({.showLabels = on})),
                        "Could not change the field names");
    });
    // Connected once per cell, so only cells that exist at construction send toggles.
    for (FieldCell* cell : _grid->cells())
        connect(cell, &FieldCell::toggleRequested, this, [this](ExifField field, bool on) { _controller.toggleField(field, on); });
    connect(&_controller, &WorkspaceController::changed, this, &FieldsTab::sync);
    sync();
}

void FieldsTab::sync()
{
    const OverlayConfig& overlay = _controller.overlay();
    _names->setValue(overlay.showLabels);
    // The sample shows the name prefix only while names are on, and the label is written only when
    // its text differs.
    const QString sample = overlay.showLabels ? QStringLiteral("Camera: OM-1") : QStringLiteral("OM-1");
    if (_sample->text() != sample)
        _sample->setText(sample);
    // A cell is ticked exactly when its field appears somewhere in overlay.enabled, so the same
    // pass also clears ticks of fields that left the list.
    for (FieldCell* cell : _grid->cells())
        cell->setTicked(std::find(overlay.enabled.begin(), overlay.enabled.end(), cell->field()) != overlay.enabled.end());
}

} // namespace quilra
