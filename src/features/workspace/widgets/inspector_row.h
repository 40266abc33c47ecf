#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace quilra {

// A labelled row of a tool tab, 28 high with 1 pixel above and below: the label (12,
// medium, muted, one line cut with an ellipsis) in a column 78 wide, the control taking the
// remaining width, then the optional trailing widget after a 6-pixel gap. Takes both widgets.
class InspectorRow : public QWidget {
    Q_OBJECT

public:
    InspectorRow(const QString& label, QWidget* control, QWidget* trailing = nullptr, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    // A row for a control taller than 28 (the 32-high notes field), still 1 pixel above and below.
    void setControlHeight(int height);
    // A row at least 28 high that grows with its control (a caption that wraps).
    void growWithControl();
    QString label() const { return _text; }
    QWidget* control() const { return _control; }
    QWidget* trailing() const { return _trailing; }

    static constexpr int rowHeight = 28;
    static constexpr int labelWidth = 78;
    static constexpr int trailingGap = 6;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QString _text;
    QLabel* _label;
    QWidget* _control;
    QWidget* _trailing;
};

} // namespace quilra
