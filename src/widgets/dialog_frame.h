#pragma once

#include "app/theme.h"

#include <QDialog>
#include <QString>

#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quilra {

// The frame the support dialogs share: a window-modal dialog on the panel colour with its
// heading, a content column and a row of actions at the bottom right. It deletes itself when
// closed.
class DialogFrame : public QDialog {
    Q_OBJECT

public:
    DialogFrame(QWidget* window, const QString& heading, int contentWidth);

    // Paints the dialog on `role` inside a hairline edge, whatever the application style
    // sheet gives dialogs.
    void setSurface(ThemeRole role);
    std::optional<ThemeRole> surface() const { return _surface; }

protected:
    void paintEvent(QPaintEvent* event) override;
    QVBoxLayout* content() const { return _content; }
    enum class ActionKind { text, filled };
    QPushButton* addAction(const QString& text, const char* objectName, ActionKind kind = ActionKind::text);
    // A left-aligned label in `px` Inter, coloured by `role`.
    QLabel* addText(const QString& text, double px, ThemeRole role, QFont::Weight weight = QFont::Normal);

private:
    std::optional<ThemeRole> _surface;
    QVBoxLayout* _content;
    QHBoxLayout* _actions;
};

} // namespace quilra
