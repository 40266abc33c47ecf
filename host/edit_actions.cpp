/*
 * Carries the main menu's edit commands to a text widget: a QLineEdit, the line edit inside an
 * editable QComboBox, a QTextEdit or a QPlainTextEdit. canApply decides from the widget's current
 * state whether a command is enabled. apply checks canApply again before acting and then
 * dispatches to the widget's own call. The two document-based widgets share one template for each
 * step, since they offer the same undo, cursor and clipboard calls.
 */
#include "edit_actions.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace quilra {

namespace {

// A non-editable QComboBox has no line edit, so lineEdit() gives null and such a combo does not
// count as a text field.
QLineEdit* lineEditOf(QWidget* widget)
{
    if (auto* line = qobject_cast<QLineEdit*>(widget))
        return line;
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        return combo->lineEdit();
    return nullptr;
}

// Only text counts: a missing clipboard, or one holding no text, leaves Paste disabled.
bool clipboardHasText()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard && !clipboard->text().isEmpty();
}

template<typename Edit>
bool canApplyToDocument(EditCommand command, const Edit* edit)
{
    const bool editable = !edit->isReadOnly();
    const bool selected = edit->textCursor().hasSelection();
    switch (command) {
    case EditCommand::Undo: return editable && edit->document()->isUndoAvailable();
    case EditCommand::Redo: return editable && edit->document()->isRedoAvailable();
    case EditCommand::Cut: return editable && selected;
    // Copy needs only a selection, so text can be copied out of a read-only document.
    case EditCommand::Copy: return selected;
    case EditCommand::Paste: return editable && clipboardHasText();
    case EditCommand::Delete: return editable && selected;
    case EditCommand::SelectAll: return !edit->document()->isEmpty();
    }
    return false;
}

template<typename Edit>
void applyToDocument(EditCommand command, Edit* edit)
{
    switch (command) {
    case EditCommand::Undo: edit->undo(); break;
    case EditCommand::Redo: edit->redo(); break;
    case EditCommand::Cut: edit->cut(); break;
    case EditCommand::Copy: edit->copy(); break;
    case EditCommand::Paste: edit->paste(); break;
    // Removes only the selection; the cursor is copied, edited and set back so that the widget
    // takes the change.
    case EditCommand::Delete: {
        if (edit->isReadOnly())
            break;
        QTextCursor cursor = edit->textCursor();
        cursor.removeSelectedText();
        edit->setTextCursor(cursor);
        break;
    }
    case EditCommand::SelectAll: edit->selectAll(); break;
    }
}

} // namespace

bool isTextField(const QWidget* widget)
{
    // The helpers take non-const pointers for qobject_cast; here the widget is only inspected.
    auto* w = const_cast<QWidget*>(widget);
    return lineEditOf(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w);
}

bool canApply(EditCommand command, const QWidget* widget)
{
    auto* w = const_cast<QWidget*>(widget);
    if (QLineEdit* line = lineEditOf(w)) {
        const bool editable = !line->isReadOnly();
        // Password-style echo modes turn off Cut and Copy so hidden text stays off the clipboard,
        // while Delete still works.
        const bool hidden = line->echoMode() != QLineEdit::Normal;
        switch (command) {
        case EditCommand::Undo: return editable && line->isUndoAvailable();
        case EditCommand::Redo: return editable && line->isRedoAvailable();
        case EditCommand::Cut: return editable && !hidden && line->hasSelectedText();
        case EditCommand::Copy: return !hidden && line->hasSelectedText();
        case EditCommand::Paste: return editable && clipboardHasText();
        case EditCommand::Delete: return editable && line->hasSelectedText();
        case EditCommand::SelectAll: return !line->text().isEmpty();
        }
        return false;
    }
    if (auto* text = qobject_cast<QTextEdit*>(w))
        return canApplyToDocument(command, text);
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
        return canApplyToDocument(command, plain);
    return false;
}

void apply(EditCommand command, QWidget* widget)
{
    // Rechecking means a command from a menu entry enabled earlier does nothing if the widget's
    // state has changed since.
    if (!canApply(command, widget))
        return;
    if (QLineEdit* line = lineEditOf(widget)) {
        switch (command) {
        case EditCommand::Undo: line->undo(); break;
        case EditCommand::Redo: line->redo(); break;
        case EditCommand::Cut: line->cut(); break;
        case EditCommand::Copy: line->copy(); break;
        case EditCommand::Paste: line->paste(); break;
        // canApply required a selection, so del() removes the selected text rather than the
        // character after the cursor.
        case EditCommand::Delete: line->del(); break;
        case EditCommand::SelectAll: line->selectAll(); break;
        }
        return;
    }
    if (auto* text = qobject_cast<QTextEdit*>(widget))
        applyToDocument(command, text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
        applyToDocument(command, plain);
}

} // namespace quilra
