#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace quilra {

// What an empty state shows.
struct EmptyStateContent {
    QString icon;
    QString title;
    QString message;
    QString primaryLabel;
    std::function<void()> primary;
    // Shown only when both are given.
    QString secondaryLabel;
    std::function<void()> secondary;
    QStringList recent;
    // The recent places are shown only with a handler.
    std::function<void(const QString& path)> onRecent;
};

// The centred message of a pane with nothing to show: a badge with the icon, the title, the
// message, the buttons and the recent places, over a soft glow of the accent colour. The
// content is at most 420 wide and scrolls when it does not fit.
class LibraryEmptyState : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxContentWidth = 420;

    explicit LibraryEmptyState(QWidget* parent = nullptr);

    // Updates the existing widgets; the chips are rebuilt only when the recent list changes.
    void setContent(EmptyStateContent content);

private:
    void _rebuildRecent();

    EmptyStateContent _content;
    QStringList _shownRecent;
    bool _recentShown = false;
    QScrollArea* _scroll;
    QWidget* _badge;
    QLabel* _badgeIcon;
    QLabel* _title;
    QLabel* _message;
    QPushButton* _primary;
    QPushButton* _secondary;
    QLabel* _recentHeader;
    QWidget* _recentRow;
};

} // namespace quilra
