#pragma once

// Printable texts of tag values.

#include "platform/exif/exif_tag_map.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace quilra::exif {

// A whole number in decimal; a rational reduced to lowest terms with a positive
// denominator, "n/d" or "n" when d is 1 (a zero denominator is kept: "5/0"); a real in
// its shortest round-trip form with at least one decimal ("1.5", "2.0", "1e-05").
QString printValue(const ExifValue& value);

// One value alone when `count` is 1; otherwise all values between brackets, separated by
// ", "; more than 50 values are cut to the first 20 followed by ", ... ]".
QString printValues(const std::vector<ExifValue>& values, std::uint32_t count);

QString printReal(double value);

// Bytes 32..255 read as Latin-1 characters, the rest dropped, blanks and zero bytes trimmed
// at both ends; with no such byte, the values' digits run together (nothing when all zero).
QString makeString(const std::vector<ExifValue>& values);
// A user comment: the 8-byte character code ("ASCII", "UNICODE", "JIS" or blank) is dropped.
QString makeStringUserComment(const std::vector<ExifValue>& values);
// A Nikon exposure bias of four bytes (steps, 1, step size, 0), such as "+1/3 EV".
QString nikonEvBias(const std::vector<ExifValue>& values);
// Olympus special mode: "Normal - Sequence 0 - Non-panoramic".
QString olympusSpecialMode(const std::vector<ExifValue>& values);

} // namespace quilra::exif
