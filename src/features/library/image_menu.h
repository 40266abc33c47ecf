#pragma once

#include "widgets/focus_keeper.h"

#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QMenu;

namespace quilra {

// The actions of a photo's menu, by the identifiers the menu returns.
enum class ImageMenuAction { view, edit, openDefault, openLast, openWith, reveal };

QString imageMenuActionId(ImageMenuAction action);

// What the menu offers.
struct ImageMenuRequest {
    QString name; // the photo's name, shown at the top of the phone sheet
    bool fromFullscreen = false;
    std::optional<QString> lastApp;
    // The photo's file name is not valid UTF-8: the menu says so and offers nothing.
    bool unreadableName = false;
};

// A photo's menu. On a phone-sized window a bottom sheet (View, Edit in Quilra); otherwise a
// popup at `globalPos` with every action. `done` runs once, after the menu closed, with the
// choice or none; never after `context` is gone.
class ImageMenu {
public:
    using Done = std::function<void(std::optional<ImageMenuAction>)>;

    static void show(QWidget* context, QPoint globalPos, const ImageMenuRequest& request, Done done);

    // The desktop popup, not yet shown (for `show` and tests of its items).
    static QMenu* buildPopup(QWidget* context, const ImageMenuRequest& request);
};

// The phone form: a panel that slides up from the bottom of the window over a dimmed scrim,
// with a drag handle, the photo's name and a row per action. A click on the scrim or Escape
// closes it without a choice. It emits `closed` once, then deletes itself.
class ImageMenuSheet : public QWidget {
    Q_OBJECT
public:
    ImageMenuSheet(QWidget* window, const ImageMenuRequest& request);

    void open();
    void close(std::optional<quilra::ImageMenuAction> choice);

Q_SIGNALS:
    void closed(std::optional<quilra::ImageMenuAction> choice);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void _place();

    QWidget* _panel;
    bool _closing = false;
    FocusReturn _focusReturn;
};

} // namespace quilra
