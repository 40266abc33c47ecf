#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace quilra {

// One line of what the workspace is doing: the error in light red, else the status, else "Ready".
class WorkspaceStatusBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int barHeight = 28;

    explicit WorkspaceStatusBar(QWidget* parent = nullptr);

    void sync(const std::optional<QString>& error, const std::optional<QString>& status);
    QString text() const;
    bool showsError() const { return _error; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* _label;
    bool _error = false;
};

} // namespace quilra
