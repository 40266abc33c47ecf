#pragma once

#include "data/shutter_count_reader.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QBoxLayout;
class QLabel;
class QPushButton;

namespace quilra {

// The start and error view of the Shutter page.
class ShutterEmptyView : public QWidget {
    Q_OBJECT

public:
    static const QString phoneExplanation;
    static const QString desktopExplanation;

    ShutterEmptyView(std::function<void()> onPick, QWidget* parent = nullptr);

    void sync(bool phone, const std::optional<QString>& error, bool busy);

private:
    QLabel* _explanation;
    QLabel* _error;
    QPushButton* _open;
};

// The 160 × 160 thumbnail of a result: the image covering the square with rounded corners,
// or a placeholder in the raised colour with an image icon.
class ShutterThumb : public QWidget {
    Q_OBJECT

public:
    static constexpr int side = 160;

    explicit ShutterThumb(QWidget* parent = nullptr);

    // Decodes the result's picture off the UI thread; a later call supersedes an earlier one.
    void showResult(const ShutterCountResult& result);
    bool hasPicture() const { return !_picture.isNull(); }
    const QImage& picture() const { return _picture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage _picture;
    std::int64_t _generation = 0;
};

// The result of a read: file name, folder, the count, camera, date, source tag and note.
class ShutterResultView : public QWidget {
    Q_OBJECT

public:
    ShutterResultView(std::function<void()> onPick, QWidget* parent = nullptr);

    void sync(const ShutterCountResult& result, const std::optional<QString>& error, bool sideBySide);

private:
    QLabel* metaRow(const char* label, const char* objectName);

    QLabel* _error;
    QBoxLayout* _top;
    ShutterThumb* _thumb;
    QLabel* _fileName;
    QLabel* _folder;
    QLabel* _count;
    QLabel* _countCaption;
    QLabel* _camera;
    QLabel* _date;
    QLabel* _source;
    QLabel* _note;
    QWidget* _column;
    std::optional<ShutterCountResult> _shown;
};

} // namespace quilra
