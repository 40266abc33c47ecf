#pragma once

#include <QAbstractButton>

namespace quilra {

// The phone layout's extended floating button "Open folder" on the Library page.
class OpenFolderButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int buttonHeight = 56;
    static constexpr int iconSize = 20;

    explicit OpenFolderButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The focus ring shows only when the keyboard brought the focus.
    bool _keyboardFocus = false;
};

} // namespace quilra
