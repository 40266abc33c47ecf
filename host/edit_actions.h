#pragma once

class QWidget;

namespace quilra {

// The standard edit commands of the main menu, applied to a text field.
enum class EditCommand { Undo, Redo, Cut, Copy, Paste, Delete, SelectAll };

// True when `widget` is a text field the commands act on.
bool isTextField(const QWidget* widget);
// Whether `command` can act on `widget` now (undo available, text selected, field editable).
bool canApply(EditCommand command, const QWidget* widget);
// Applies `command` to `widget` when it is a text field; otherwise nothing happens.
void apply(EditCommand command, QWidget* widget);

} // namespace quilra
