#pragma once

#include <QWidget>

namespace quilra {

class WorkspaceController;

// The Editor page.
class WorkspaceScreen : public QWidget {
    Q_OBJECT

public:
    explicit WorkspaceScreen(WorkspaceController& controller, QWidget* parent = nullptr);

private:
    WorkspaceController& _controller;
};

} // namespace quilra
