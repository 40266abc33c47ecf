#pragma once

#include <QLineEdit>
#include <QString>

namespace quilra {

// The single-line notes editor of the Caption tab. It starts with `initialText` and keeps its
// own text from then on; the tab replaces the field when the notes it edits belong to
// another `identity` (a photo id, or "default-notes").
class NotesField : public QLineEdit {
    Q_OBJECT

public:
    NotesField(const QString& identity, const QString& initialText, QWidget* parent = nullptr);

    QString identity() const { return _identity; }

    static constexpr int fieldHeight = 32;

Q_SIGNALS:
    // The whole text after every edit by the user.
    void notesEdited(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _identity;
};

} // namespace quilra
