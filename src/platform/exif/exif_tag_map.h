#pragma once

#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace quilra {

// A TIFF rational as stored: not reduced, the denominator may be zero.
struct ExifRational {
    std::int64_t numerator = 0;
    std::int64_t denominator = 0;

    bool operator==(const ExifRational&) const = default;
};

using ExifValue = std::variant<std::int64_t, ExifRational, double>;

// One tag of a parsed file: its key ("EXIF FNumber"), its printable text ("14/5") and
// the values it was printed from.
struct ExifTag {
    QString key;
    QString printable;
    std::uint16_t id = 0;   // tag number in its IFD; 0 for values decoded out of a maker-note array
    std::uint16_t type = 0; // TIFF field type; 0 for decoded values
    std::uint32_t count = 0;
    QString text;                  // the text of an ASCII tag
    std::vector<ExifValue> values; // the numbers of any other tag (none when there are too many)

    // The i-th value as a whole number (a rational only when it divides evenly), or none.
    std::optional<std::int64_t> integer(std::size_t i = 0) const;
    // The i-th value as a number, or none (also for a zero denominator).
    std::optional<double> number(std::size_t i = 0) const;

    bool operator==(const ExifTag&) const = default;
};

// The tags of one file in the order the parser met them. Setting a key that is already
// present replaces its tag in place; removing a key closes the gap.
class ExifTagMap {
public:
    bool isEmpty() const { return _tags.empty(); }
    std::size_t size() const { return _tags.size(); }

    const std::vector<ExifTag>& tags() const { return _tags; }
    auto begin() const { return _tags.begin(); }
    auto end() const { return _tags.end(); }

    bool contains(const QString& key) const { return _index.contains(key); }
    const ExifTag* find(const QString& key) const;
    // The printable text of a key, or none when the key is absent.
    std::optional<QString> printable(const QString& key) const;

    void set(ExifTag tag);
    void remove(const QString& key);

    bool operator==(const ExifTagMap& other) const { return _tags == other._tags; }

private:
    std::vector<ExifTag> _tags;
    QHash<QString, std::size_t> _index;
};

} // namespace quilra
