#pragma once

#include "data/watermark_store.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QPushButton;

namespace quilra {

class FlowLayout;
class LabeledSlider;
class WatermarkChip;
class WorkspaceController;

// The body of the "Mark" tool: the saved logos as chips (with "None" and the built-in
// "Studio"), adding logos, renaming or deleting one from its sheet, and the logo's size,
// opacity and corner.
class WatermarkTab : public QWidget {
    Q_OBJECT

public:
    WatermarkTab(WorkspaceController& controller, QWidget* parent = nullptr);

    // The chip of a saved logo, by its id; null when none is shown.
    WatermarkChip* libraryChip(const QString& id) const;
    // round(fraction × 100) and "%".
    static QString percentText(double fraction);

    static constexpr double minWidth = 0.05;
    static constexpr double maxWidth = 0.6;
    static constexpr double minOpacity = 0.1;
    static constexpr double maxOpacity = 1.0;

public Q_SLOTS:
    void sync();

private:
    struct LibraryChip {
        QString id;
        WatermarkChip* chip;
    };

    // The id whose chip is selected: "bundled" for the built-in logo, else the libraryId.
    std::optional<QString> selectedLibraryId() const;
    void syncLibraryChips();
    void openLogoSheet(const QString& id);
    static QCoro::Task<> renameOrDelete(QPointer<WatermarkTab> tab, QPointer<WorkspaceController> controller,
                                        WatermarkLibraryEntry entry);

    WorkspaceController& _controller;
    QLabel* _caption;
    FlowLayout* _chipRow;
    WatermarkChip* _none;
    WatermarkChip* _studio;
    std::vector<LibraryChip> _libraryChips; // in library order, after "Studio"
    QWidget* _controls;
    LabeledSlider* _size;
    LabeledSlider* _opacity;
};

} // namespace quilra
