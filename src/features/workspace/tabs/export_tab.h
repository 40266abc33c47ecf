#pragma once

#include <QString>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

namespace quilra {

class ElidedCaption;
class WorkspaceController;

// The body of the "Export" tool: the export folder, the logo to place and the two export
// buttons, enabled only when there is something to export and nothing else runs.
class ExportTab : public QWidget {
    Q_OBJECT

public:
    ExportTab(WorkspaceController& controller, QWidget* parent = nullptr);

    // The folder caption: the chosen folder, or where exports go without one.
    static QString folderCaption(const std::optional<QString>& destinationDir);

public Q_SLOTS:
    void sync();

private:
    // The drop-down's value: none, "bundled", or the id of a saved logo that exists.
    std::optional<QString> watermarkValue() const;
    void syncItems();

    WorkspaceController& _controller;
    ElidedCaption* _folder;
    QComboBox* _watermark;
    // The (id, name) pairs the drop-down's logo items were made from.
    std::vector<std::pair<QString, QString>> _items;
    QLabel* _hint;
    QPushButton* _exportCurrent;
    QPushButton* _exportAll;
};

} // namespace quilra
