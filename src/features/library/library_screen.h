#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace quilra {

class LibraryController;

// The Library page.
class LibraryScreen : public QWidget {
    Q_OBJECT

public:
    // Called with the photo's path from a photo's edit action, with none from the
    // "Open in Editor" button.
    using OpenInEditor = std::function<void(std::optional<QString> preferPath)>;

    LibraryScreen(LibraryController& controller, OpenInEditor onOpenInEditor, QWidget* parent = nullptr);

private:
    LibraryController& _controller;
    OpenInEditor _onOpenInEditor;
};

} // namespace quilra
