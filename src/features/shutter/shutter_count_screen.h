#pragma once

#include <QWidget>

namespace quilra {

// The Shutter page: reads a camera's shutter count from a photo file.
class ShutterCountScreen : public QWidget {
    Q_OBJECT

public:
    explicit ShutterCountScreen(QWidget* parent = nullptr);
};

} // namespace quilra
