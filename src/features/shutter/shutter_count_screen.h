#pragma once

#include "data/file_access.h"
#include "data/shutter_count_reader.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace quilra {

class ShutterEmptyView;
class ShutterResultView;
class Spinner;

// The Shutter page: reads a camera's shutter count from one opened or dropped photo and shows
// it with the file's thumbnail, camera, date and the tag it came from. The page keeps its own
// state (no controller): busy, the last error and the last result.
class ShutterCountScreen : public QWidget {
    Q_OBJECT

public:
    // One read of the page's reader, by path or by a picked file's bytes.
    using PathRead = std::function<QCoro::Task<ShutterCountResult>(QString path)>;
    using BytesRead = std::function<QCoro::Task<ShutterCountResult>(QByteArray bytes, QString name)>;

    // The header stands in one row from this width inside its padding.
    static constexpr int headerOneRowWidth = 520;

    explicit ShutterCountScreen(QWidget* parent = nullptr);

    bool busy() const { return _busy; }
    const std::optional<QString>& error() const { return _error; }
    const std::optional<ShutterCountResult>& result() const { return _result; }

    // Replaces the reader, for tests.
    void setReaders(PathRead byPath, BytesRead byBytes);

    // Whether the header stands in one row (no help button) at its current width.
    bool headerIsOneRow() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> _pick();
    QCoro::Task<> _loadPicked(PickedFile file);
    QCoro::Task<> _loadPath(QString path);
    QCoro::Task<> _load(std::function<QCoro::Task<ShutterCountResult>()> read);
    void _onDrop(const QStringList& paths);
    void _startPick();
    void sync();
    void placeHeader();

    FileAccess _fileAccess;
    PathRead _readPath;
    BytesRead _readBytes;
    bool _busy = false;
    std::optional<QString> _error;
    std::optional<ShutterCountResult> _result;
    // Only the latest read sets the result, the error and busy.
    std::int64_t _readGeneration = 0;
    std::optional<bool> _headerPlaced;

    QWidget* _header;
    QLabel* _title;
    QLabel* _caption;
    QToolButton* _help;
    QPushButton* _open;
    QStackedWidget* _body;
    Spinner* _spinner;
    ShutterEmptyView* _empty;
    ShutterResultView* _resultView;
};

} // namespace quilra
