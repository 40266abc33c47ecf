#pragma once

#include <QWidget>

class QLabel;

namespace quilra {

class CompactSwitch;
class FieldGrid;
class WorkspaceController;

// The body of the "Fields" tool: whether field names are printed, and which of the EXIF
// fields the caption shows.
class FieldsTab : public QWidget {
    Q_OBJECT

public:
    FieldsTab(WorkspaceController& controller, QWidget* parent = nullptr);

    FieldGrid* grid() const { return _grid; }

public Q_SLOTS:
    void sync();

private:
    WorkspaceController& _controller;
    CompactSwitch* _names;
    QLabel* _sample;
    FieldGrid* _grid;
};

} // namespace quilra
