#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace quilra {

class WorkspaceController;

// The editor's app bar: the title (logo, or "Editor" on a phone) and the open, export and
// help actions.
class WorkspaceToolbar : public QWidget {
    Q_OBJECT

public:
    explicit WorkspaceToolbar(WorkspaceController& controller, QWidget* parent = nullptr);

    // Phone or desktop form, and the logo height of the desktop title.
    void applyLayout(bool phone, double logoHeight);
    // Enables the actions from the controller's state; touches only what changed.
    void sync();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QToolButton* addAction(const char* objectName, const char* icon, const QString& tooltip);

    WorkspaceController& _controller;
    QWidget* _logo;
    QLabel* _title;
    QToolButton* _openPhotos;
    QToolButton* _openFolder;
    QToolButton* _quickExport;
    QToolButton* _help;
};

} // namespace quilra
