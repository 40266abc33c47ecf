#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace quilra {

class LibraryController;

// The dark red band under the library's bars with the error text in light red, and the
// "Allow access" button while the media gate refuses.
class ErrorBanner : public QWidget {
    Q_OBJECT

public:
    explicit ErrorBanner(LibraryController& controller, QWidget* parent = nullptr);

    // Whether the controller's state asks for the banner.
    static bool wanted(const LibraryController& controller);
    QString text() const;
    void sync();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LibraryController& _controller;
    QLabel* _text;
    QPushButton* _allow;
};

} // namespace quilra
