#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QVariantAnimation;

namespace quilra {

class WorkspaceController;

// What a tool's body gets when its stage is made. The Adjust tab reports its pane (true for
// the Mask pane) and its chosen mask through the two callbacks.
struct ToolBodyContext {
    WorkspaceController& controller;
    int toolId;
    std::optional<QString> selectedMaskId;
    std::function<void(bool maskPane)> onPaneChanged;
    std::function<void(std::optional<QString> maskId)> onMaskSelected;
};

// Makes a fresh body widget for a tool; the stage takes ownership.
using ToolBodyFactory = std::function<QWidget*(const ToolBodyContext&)>;

// One open tool: a header with the title and "Done", a hairline, and the body scrolling
// vertically with the stage paddings.
class ToolStage : public QWidget {
    Q_OBJECT

public:
    static constexpr int headerHeight = 40;
    static constexpr int sidePadding = 14;
    static constexpr int bottomPadding = 10;

    ToolStage(const QString& key, const QString& title, QWidget* body, double topPadding, QWidget* parent = nullptr);

    // "side-<id>" or "bottom-<id>": a different key is a different stage.
    const QString& key() const { return _key; }
    QWidget* body() const { return _body; }
    // Header, hairline, paddings and the body's own height (at the body's width when its
    // height depends on it).
    int preferredHeight() const;

Q_SIGNALS:
    void done();
    // The body's content changed its size hint (a row shown or hidden): the room the stage
    // asks for may differ now.
    void preferredHeightChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void checkPreferredHeight();
    QString _key;
    QWidget* _body;
    QScrollArea* _scroll;
    int _topPadding;
    int _reportedHeight = -1;
};

// Holds the open stage; in the bottom layout every change of its content cross-fades.
class StageArea : public QWidget {
    Q_OBJECT

public:
    static constexpr int fadeMs = 180;

    enum class Edge { Left, Top };

    explicit StageArea(QWidget* parent = nullptr);

    // Replaces the stage unless `stage` has the current key (then `stage` is deleted and the
    // open one stays). Null closes the stage.
    void setStage(ToolStage* stage, bool crossFade);
    bool hasKey(const std::optional<QString>& key) const;
    void setEdge(Edge edge);
    ToolStage* stage() const { return _stage; }
    // True while the old content is still fading out, so the area keeps its room.
    bool fading() const { return !_outgoing.isNull(); }
    int outgoingHeight() const { return _outgoingHeight; }
    bool animating() const;

Q_SIGNALS:
    // The fade ended; the room the area needs may have changed.
    void settled();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRect contentRect() const;
    void finishFade();

    ToolStage* _stage = nullptr;
    Edge _edge = Edge::Top;
    QVariantAnimation* _fade;
    QPixmap _outgoing;
    int _outgoingHeight = 0;
};

} // namespace quilra
