#pragma once

#include <QString>

#include <optional>

namespace quilra {

// Turns raw EXIF values into the short display texts of the caption fields. Each input is
// a text as the tag parser prints it ("1/250", "[33, 51, 2411/100]", "Program Normal") or
// as the host writes it (plain decimals such as 0.004); none in the output means the
// field is absent.
class ExifFormat {
public:
    using Text = std::optional<QString>;

    static Text camera(const Text& make, const Text& model);
    static Text shutter(const Text& t);
    static Text aperture(const Text& t);
    static Text iso(const Text& t);
    static Text whiteBalance(const Text& t);
    static Text focalLength(const Text& t);
    static Text maxAperture(const Text& t);
    static Text subjectDistance(const Text& t);
    static Text flash(const Text& t);
    static Text exposureComp(const Text& t);
    static Text metering(const Text& t);
    static Text exposureProgram(const Text& t);
    static Text exposureMode(const Text& t);
    static Text dateTime(const Text& date, const Text& offset);
    static Text colorSpace(const Text& t);
    static Text gps(const Text& lat, const Text& lon, const Text& latRef, const Text& lonRef);

    // Exposure time from an APEX shutter-speed value Tv: 2^(-Tv) seconds, shown as `shutter`.
    static Text shutterFromApex(const Text& tv);
private:
    friend class ExifReader; // cleans the plain text fields
    // Trimmed; blank, "null" in any case and "None" count as absent.
    static Text _clean(const Text& t);
    static std::optional<double> _asDouble(const Text& t);
    static QString _trimNum(double x);
    static Text _gpsCoord(const Text& t, const Text& ref, bool isLatitude);
    static Text _seconds(double v);
};

} // namespace quilra
