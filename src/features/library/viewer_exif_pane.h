#pragma once

#include "domain/exif_data.h"

#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace quilra {

class Spinner;

using ExifRow = std::pair<QString, QString>;

// The rows the viewer lists: every field in order that holds more than white space, with
// its value as stored.
std::vector<ExifRow> viewerExifRows(const ExifData& data);

// The viewer's side pane: "Fields", the file's path, then a spinner, a "nothing found" line
// or the rows.
class ViewerExifPane : public QWidget {
    Q_OBJECT
public:
    static constexpr int paneWidth = 280;

    explicit ViewerExifPane(QWidget* parent = nullptr);

    void setContent(bool loading, const std::vector<ExifRow>& rows, const QString& path);

    const std::vector<ExifRow>& rows() const { return _rows; }
    bool loading() const { return _loading; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _elidePath();

    bool _loading = false;
    bool _first = true;
    std::vector<ExifRow> _rows;
    QString _path;
    QLabel* _pathLabel;
    Spinner* _spinner;
    QLabel* _empty;
    QScrollArea* _scroll;
    QWidget* _list;
    QVBoxLayout* _listLayout;
};

} // namespace quilra
