#pragma once

#include <QWidget>

#include <functional>

class QPushButton;
class QToolButton;

namespace quilra {

class Breadcrumbs;
class ElidedLabel;
class LibraryController;

// The library's top bar: Back, Refresh, the help button on a phone, the title or the
// breadcrumbs, the status line and the open-folder and open-in-editor actions in the form
// the width asks for.
class LibraryChrome : public QWidget {
    Q_OBJECT

public:
    static constexpr int barHeight = 56;

    enum class Form { phone, compact, wide };

    // `onOpenInEditor` hands the selection, or every visible photo, to the editor.
    LibraryChrome(LibraryController& controller, std::function<void()> onOpenInEditor, QWidget* parent = nullptr);

    // phone < 720; compact-width < 820; narrow < 640 (every narrow window is a phone).
    void applyLayout(bool phone, bool compactWidth, bool narrow);
    void sync();

    Form form() const { return _form; }
    // "Open <N> in Editor" with a selection, else the form's text without one.
    static QString editText(Form form, qsizetype selected);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LibraryController& _controller;
    std::function<void()> _onOpenInEditor;
    Form _form = Form::wide;
    bool _narrow = false;
    QToolButton* _back;
    QToolButton* _refresh;
    QToolButton* _help;
    ElidedLabel* _title;
    Breadcrumbs* _breadcrumbs;
    ElidedLabel* _status;
    QToolButton* _openFolderIcon;
    QToolButton* _editIcon;
    QPushButton* _openFolder;
    QPushButton* _edit;
};

} // namespace quilra
