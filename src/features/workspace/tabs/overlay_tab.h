#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class QComboBox;
class QLabel;

namespace quilra {

class ColorSwatch;
class CompactSwitch;
class LabeledSlider;
class NotesField;
class WorkspaceController;

// The body of the "Caption" tool: placement, field names, plate and its opacity, text colour
// and font, text size and the notes line.
class OverlayTab : public QWidget {
    Q_OBJECT

public:
    OverlayTab(WorkspaceController& controller, QWidget* parent = nullptr);

    NotesField* notesField() const { return _notes; }

    static QString opacityText(double opacity);
    static QString sizeText(double fontScale);

public Q_SLOTS:
    void sync();

private:
    void syncNotes();
    void editNotes(const QString& text);
    static QCoro::Task<> pickTextColour(QPointer<OverlayTab> tab, QPointer<WorkspaceController> controller, QColor colour);

    WorkspaceController& _controller;
    QComboBox* _position;
    CompactSwitch* _names;
    QLabel* _namesState;
    QComboBox* _plate;
    LabeledSlider* _opacity;
    ColorSwatch* _swatch;
    QComboBox* _font;
    LabeledSlider* _size;
    QWidget* _notesHolder;
    NotesField* _notes = nullptr;
};

} // namespace quilra
