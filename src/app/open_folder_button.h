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
};

} // namespace quilra
