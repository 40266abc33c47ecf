/*
 * Static helpers that turn EXIF values, given as text, into short display strings; each one
 * returns none for an absent field. _clean turns blank, "null" and "None" into none. _asDouble
 * reads plain numbers, numbers embedded in text, and fractions. _trimNum prints a number with at
 * most two decimals, and _seconds shapes exposure times. Fields given as codes map through fixed
 * tables in codeText or through keyword checks, and unrecognised values pass through cleaned.
 */
#include "data/exif_format.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace quilra {

namespace {

bool isBlank(const ExifFormat::Text& t)
{
    // Only none or whitespace counts as blank here; unlike _clean, "null" does not.
    return !t || t->trimmed().isEmpty();
}

std::optional<double> parseNumber(const QString& s)
{
    bool ok = false;
    const double v = s.trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

// The text of an exact code "0", "1", ... of a table, else the fallback.
QString codeText(const QString& code, const char* const* texts, int count, const QString& fallback)
{
    // A code must equal a decimal index exactly. With the metering table, "5" gives "Pattern",
    // while "05" or "7" fall back.
    for (int n = 0; n < count; ++n) {
        if (code == QString::number(n))
            return QString::fromUtf8(texts[n]);
    }
    return fallback;
}

} // namespace

ExifFormat::Text ExifFormat::_clean(const Text& t)
{
    if (!t)
        return std::nullopt;
    const QString s = t->trimmed();
    if (s.isEmpty() || s.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0 || s == QLatin1String("None"))
        return std::nullopt;
    return s;
}

std::optional<double> ExifFormat::_asDouble(const Text& t)
{
    if (isBlank(t))
        return std::nullopt;
    const QString s = t->trimmed();
    if (!s.contains(QLatin1Char('/'))) {
        QString kept = s;
        // Every character other than a digit, "." or "-" becomes a space, and only the first
        // remaining run is parsed. "ISO 200" gives 200, "35.0 mm" gives 35, and "Program Normal"
        // gives none.
        for (QChar& c : kept) {
            if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') || c == QLatin1Char('-')))
                c = QLatin1Char(' ');
        }
        kept = kept.trimmed();
        const qsizetype blank = kept.indexOf(QLatin1Char(' '));
        return parseNumber(blank < 0 ? kept : kept.left(blank));
    }
    // A fraction is divided as first piece by last piece. "2411/100" gives 24.11, and a zero
    // denominator gives none.
    const QStringList pieces = s.split(QLatin1Char('/'));
    const auto first = parseNumber(pieces.first());
    const auto last = parseNumber(pieces.last());
    if (!first || !last || *last == 0)
        return std::nullopt;
    return *first / *last;
}

QString ExifFormat::_trimNum(double x)
{
    // The value is rounded to hundredths, and whole results are printed without decimals. 24.999
    // prints "25", 3.14159 prints "3.14", 2.8 prints "2.8", and -0.004 prints "0" rather than
    // "-0".
    const double rounded = std::round(x * 100.0) / 100.0; // std::round: halves away from zero
    const double whole = std::round(rounded);
    if (std::fabs(rounded - whole) < 0.001)
        return QString::number(whole == 0 ? 0.0 : whole, 'f', 0);
    return QString::number(rounded, 'f', QLocale::FloatingPointShortest);
}

ExifFormat::Text ExifFormat::camera(const Text& make, const Text& model)
{
    // The model is preferred and the make is the fallback.
    if (auto m = _clean(model))
        return m;
    return _clean(make);
}

ExifFormat::Text ExifFormat::_seconds(double v)
{
    // Times of a second or more print directly ("2s"). Shorter times print as a reciprocal: 0.004
    // gives "1/250s" and 0.3 gives "1/3.33s". Zero and negative values give none.
    if (v >= 1)
        return _trimNum(v) + QLatin1Char('s');
    if (v > 0)
        return QStringLiteral("1/") + _trimNum(1 / v) + QLatin1Char('s');
    return std::nullopt;
}

ExifFormat::Text ExifFormat::shutter(const Text& t)
{
    if (isBlank(t))
        return std::nullopt;
    const QString s = *t;
    const qsizetype slash = s.indexOf(QLatin1Char('/'));
    // "1/250" gives "1/250s". A fraction that cannot be divided is kept as written with "s"
    // appended. Non-numeric text without a slash is returned unchanged.
    if (slash >= 0) {
        const auto num = parseNumber(s.left(slash));
        const auto den = parseNumber(s.mid(slash + 1));
        if (num && den && *den != 0)
            return _seconds(*num / *den);
        return s + QLatin1Char('s');
    }
    const auto v = parseNumber(s);
    if (!v)
        return s;
    return _seconds(*v);
}

ExifFormat::Text ExifFormat::shutterFromApex(const Text& tv)
{
    const auto n = _asDouble(tv);
    if (!n)
        return std::nullopt;
    // Tv = 8 gives 2^-8 ≈ 0.0039 s, shown as "1/256s"; Tv = -1 gives "2s".
    return _seconds(std::exp2(-*n));
}

ExifFormat::Text ExifFormat::aperture(const Text& t)
{
    if (const auto n = _asDouble(t))
        return QStringLiteral("f/") + _trimNum(*n);
    // Text that is not a number is still prefixed with "f/".
    if (!t || t->isEmpty())
        return std::nullopt;
    return QStringLiteral("f/") + *t;
}

ExifFormat::Text ExifFormat::iso(const Text& t)
{
    const Text c = _clean(t);
    if (!c)
        return std::nullopt;
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    // The first run of digits is taken, so "ISO 200" gives "200". Text without digits is returned
    // cleaned.
    const auto m = digits.match(*c);
    return m.hasMatch() ? m.captured(0) : *c;
}

ExifFormat::Text ExifFormat::whiteBalance(const Text& t)
{
    const Text c = _clean(t);
    if (!c)
        return std::nullopt;
    const QString l = c->toLower();
    if (l == QLatin1String("0") || l.contains(QLatin1String("auto")))
        return QStringLiteral("Auto");
    if (l == QLatin1String("1") || l.contains(QLatin1String("manual")))
        return QStringLiteral("Manual");
    return c;
}

ExifFormat::Text ExifFormat::focalLength(const Text& t)
{
    // Numbers and fractions print with "mm": "2411/100" gives "24.11mm". Text that already
    // mentions mm is kept as it is.
    if (const auto n = _asDouble(t))
        return _trimNum(*n) + QStringLiteral("mm");
    const Text c = _clean(t);
    if (!c)
        return std::nullopt;
    if (c->contains(QLatin1String("mm"), Qt::CaseInsensitive))
        return c;
    return *c + QStringLiteral("mm");
}

ExifFormat::Text ExifFormat::maxAperture(const Text& t)
{
    const Text c = _clean(t);
    if (!c)
        return std::nullopt;
    if (c->startsWith(QLatin1String("f/"), Qt::CaseInsensitive))
        return c;
    // A bare number is treated as an APEX aperture value: f-number = 2^(Av/2), so 3 gives
    // "f/2.83". Non-numeric text goes through aperture and gets the "f/" prefix.
    const auto n = _asDouble(c);
    if (!n)
        return aperture(c);
    return QStringLiteral("f/") + _trimNum(std::pow(2.0, *n / 2.0));
}

ExifFormat::Text ExifFormat::subjectDistance(const Text& t)
{
    const auto n = _asDouble(t);
    if (!n)
        return _clean(t);
    // The value is read as metres: 1500 gives "1.5km", 2.5 gives "2.5m" and 0.45 gives "45cm".
    if (*n >= 1000)
        return _trimNum(*n / 1000) + QStringLiteral("km");
    if (*n >= 1)
        return _trimNum(*n) + QLatin1Char('m');
    return _trimNum(*n * 100) + QStringLiteral("cm");
}

ExifFormat::Text ExifFormat::flash(const Text& t)
{
    const Text c = _clean(t);
    if (!c)
        return std::nullopt;
    const QString l = c->toLower();
    if (l == QLatin1String("0") || l.contains(QLatin1String("did not fire")) || l.contains(QLatin1String("off"))
        || l.contains(QLatin1String("no flash")))
        return QStringLiteral("No Flash");
    static const QRegularExpression digitsOnly(QStringLiteral("^[0-9]+$"));
    // A numeric flash code's last digit decides the result: "16" gives "No Flash" and "25" gives
    // "Fired".
    if (digitsOnly.match(*c).hasMatch()) {
        const QChar last = c->back(); // the lowest bit of a decimal number is that of its last digit
        return (last.digitValue() & 1) ? QStringLiteral("Fired") : QStringLiteral("No Flash");
    }
    return c;
}

ExifFormat::Text ExifFormat::exposureComp(const Text& t)
{
    const auto n = _asDouble(t);
    if (!n)
        return _clean(t);
    // Values within 0.01 of zero print as "0 EV". Others carry a sign: "-2/3" gives "-0.67 EV" and
    // "1/3" gives "+0.33 EV".
    if (std::fabs(*n) < 0.01)
        return QStringLiteral("0 EV");
    return (*n > 0 ? QStringLiteral("+") : QStringLiteral("-")) + _trimNum(std::fabs(*n)) + QStringLiteral(" EV");
}

ExifFormat::Text ExifFormat::metering(const Text& t)
{
    static const char* const texts[] = {"Unknown", "Average", "Center-weighted", "Spot", "Multi-spot", "Pattern", "Partial"};
    const Text c = _clean(t);
    if (!c)
        return std::nullopt;
    return codeText(*c, texts, int(std::size(texts)), *c);
}

ExifFormat::Text ExifFormat::exposureProgram(const Text& t)
{
    static const char* const texts[] = {"Not Defined", "Manual", "Program", "Aperture Priority", "Shutter Priority",
                                        "Creative", "Action", "Portrait", "Landscape"};
    const Text c = _clean(t);
    if (!c)
        return std::nullopt;
    return codeText(*c, texts, int(std::size(texts)), *c);
}

ExifFormat::Text ExifFormat::exposureMode(const Text& t)
{
    const Text c = _clean(t);
    if (!c)
        return std::nullopt;
    const QString l = c->toLower();
    // Only exact "auto" forms count as Auto here, while manual and bracket modes match as
    // substrings.
    if (l == QLatin1String("0") || l == QLatin1String("auto") || l == QLatin1String("auto exposure"))
        return QStringLiteral("Auto");
    if (l == QLatin1String("1") || l.contains(QLatin1String("manual")))
        return QStringLiteral("Manual");
    if (l == QLatin1String("2") || l.contains(QLatin1String("bracket")))
        return QStringLiteral("Auto bracket");
    return c;
}

ExifFormat::Text ExifFormat::dateTime(const Text& date, const Text& offset)
{
    const Text d = _clean(date);
    // A date beginning with all zeros counts as absent. When an offset is present, it follows the
    // date after a space.
    if (!d || d->startsWith(QLatin1String("0000:00:00")))
        return std::nullopt;
    const Text o = _clean(offset);
    if (!o)
        return d;
    return *d + QLatin1Char(' ') + *o;
}

ExifFormat::Text ExifFormat::colorSpace(const Text& t)
{
    const Text c = _clean(t);
    if (!c)
        return std::nullopt;
    // Only the codes 1, 2 and 65535 are named; any other value is passed through cleaned.
    if (*c == QLatin1String("1"))
        return QStringLiteral("sRGB");
    if (*c == QLatin1String("2"))
        return QStringLiteral("Adobe RGB");
    if (*c == QLatin1String("65535"))
        return QStringLiteral("Uncalibrated");
    return c;
}

ExifFormat::Text ExifFormat::_gpsCoord(const Text& t, const Text& ref, bool isLatitude)
{
    if (isBlank(t))
        return std::nullopt;
    QString s = *t;
    s.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    std::vector<double> numbers;
    // After the brackets are removed, pieces are split on commas and whitespace, and pieces that
    // do not parse are skipped. "[33, 51, 2411/100]" gives 33, 51 and 24.11, so degrees = 33 +
    // 0.85 + 0.0066972, printed as "33.85670°N".
    for (const QString& piece : s.split(separators, Qt::SkipEmptyParts)) {
        if (const auto n = _asDouble(piece))
            numbers.push_back(*n);
    }
    if (numbers.empty())
        return _clean(t);
    double degrees = numbers[0];
    if (numbers.size() > 1)
        degrees += numbers[1] / 60.0;
    if (numbers.size() > 2)
        degrees += numbers[2] / 3600.0;
    QString hemisphere = isLatitude ? QStringLiteral("N") : QStringLiteral("E");
    // A given reference replaces the default N or E, trimmed and upper-cased.
    if (ref)
        hemisphere = ref->trimmed().toUpper();
    return QString::number(degrees, 'f', 5) + QStringLiteral("°") + hemisphere;
}

ExifFormat::Text ExifFormat::gps(const Text& lat, const Text& lon, const Text& latRef, const Text& lonRef)
{
    const Text a = _gpsCoord(lat, latRef, true);
    const Text b = _gpsCoord(lon, lonRef, false);
    // A position is shown only when both coordinates can be formatted.
    if (!a || !b)
        return std::nullopt;
    return *a + QStringLiteral(", ") + *b;
}

} // namespace quilra
