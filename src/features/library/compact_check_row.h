#pragma once

#include <QString>
#include <QWidget>

namespace quilra {

// One 32-high item of the sort and filter menus: an 18-wide slot with a gold check mark for
// the current choice, then the text, semibold for the current choice. Clicking it, or Enter
// or Space while it has the focus, emits chosen().
class CompactCheckRow : public QWidget {
    Q_OBJECT

public:
    static constexpr int rowHeight = 32;

    CompactCheckRow(bool current, const QString& text, QWidget* parent = nullptr);

    bool isCurrent() const { return _current; }
    void setCurrent(bool current);
    const QString& text() const { return _text; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void chosen();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool _current;
    QString _text;
};

} // namespace quilra
