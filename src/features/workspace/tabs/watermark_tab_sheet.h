#pragma once

// The rename-or-delete sheet and the rename dialog of a saved logo (Mark tab).

#include "widgets/dialog_frame.h"
#include "widgets/focus_keeper.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

class QLineEdit;

namespace quilra {

enum class LogoChoice { none, rename, remove };

// An in-window sheet at the bottom of the window over a dimmed scrim: the logo's name with
// "Saved watermark", then "Rename" and "Delete". A click on the scrim or Escape closes it
// without a choice. Emits `closed` exactly once, then deletes itself.
class LogoSheet : public QWidget {
    Q_OBJECT

public:
    static constexpr int maxPanelWidth = 640;

    LogoSheet(QWidget* window, const QString& logoName);
    ~LogoSheet() override;

    void open();
    void close(LogoChoice choice);

Q_SIGNALS:
    void closed(quilra::LogoChoice choice);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();

    QWidget* _panel;
    bool _emitted = false;
    FocusReturn _focusReturn;
};

// "Rename watermark": one field prefilled with the name. Enter or "Save" accept with the
// field's text; "Cancel" and Escape reject. Its opener deletes it after `finished`.
class RenameLogoDialog : public DialogFrame {
    Q_OBJECT

public:
    RenameLogoDialog(QWidget* window, const QString& name);

    QString text() const;

private:
    QLineEdit* _field;
};

// Shows the sheet over `context`'s window; the choice once it has closed.
QCoro::Task<LogoChoice> askLogoChoice(QWidget* context, QString logoName);
// Shows the rename dialog; the submitted text, or none when it was cancelled.
QCoro::Task<std::optional<QString>> askLogoName(QWidget* context, QString name);

} // namespace quilra
