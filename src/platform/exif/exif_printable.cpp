/*
 * Turns tag values into printable texts: whole numbers in decimal, rationals reduced, reals in
 * their shortest round-trip digits, and lists between brackets. The byte-string helpers keep
 * printable bytes as Latin-1 text with a digit fallback, and the Nikon and Olympus helpers turn
 * short fixed arrays into phrases, giving an empty string when the values do not fit.
 */
#include "platform/exif/exif_printable.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <system_error>

namespace quilra::exif {

namespace {

QString printRational(const ExifRational& r)
{
    std::int64_t n = r.numerator;
    std::int64_t d = r.denominator;
    if (d == 0)
        return QStringLiteral("%1/0").arg(n);
    // std::gcd is never negative, so reducing keeps the signs and the sign is then moved to the
    // numerator: 6/-4 becomes 3/-2 and then -3/2; 0/5 reduces to 0/1 and prints "0".
    const std::int64_t g = std::gcd(n, d);
    if (g > 1) {
        n /= g;
        d /= g;
    }
    if (d < 0) {
        n = -n;
        d = -d;
    }
    if (d == 1)
        return QString::number(n);
    return QStringLiteral("%1/%2").arg(n).arg(d);
}

// Only the int64 alternative counts as whole; a rational or real that happens to be integral does
// not.
bool isWhole(const ExifValue& v, std::int64_t* out)
{
    if (const auto* n = std::get_if<std::int64_t>(&v)) {
        *out = *n;
        return true;
    }
    return false;
}

// The first `n` values when there are that many and all are whole numbers.
bool firstWholeValues(const std::vector<ExifValue>& values, std::size_t n, std::int64_t* out)
{
    // `out` must have room for `n` numbers; on failure it may be partly filled.
    if (values.size() < n)
        return false;
    for (std::size_t k = 0; k < n; ++k) {
        if (!isWhole(values[k], &out[k]))
            return false;
    }
    return true;
}

} // namespace

QString printReal(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    // The shortest digits that read back as the same double, laid out the way Python
    // prints a float: positional for exponents -4..15, scientific otherwise.
    char buf[64];
    // Digits come from the absolute value and the sign is added at the end, so -0.0 prints as
    // "-0.0" through signbit.
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    if (res.ec != std::errc())
        return QString::number(value);
    const QString sci = QString::fromLatin1(buf, int(res.ptr - buf));
    const qsizetype ePos = sci.indexOf(QLatin1Char('e'));
    // Worked layouts: 1234.5 gives "1.2345e+03", digits "12345", exponent 3, so "1234.5"; 100.0
    // gives digits "1", exponent 2, padded to "100.0"; 0.0001 gives exponent -4 and "0.0001"; 1e16
    // stays scientific as "1e+16".
    const QString digits = sci.left(ePos).remove(QLatin1Char('.'));
    const int exponent = sci.mid(ePos + 1).toInt();
    QString out;
    if (exponent >= -4 && exponent < 16) {
        if (exponent < 0)
            out = QStringLiteral("0.") + QString(-exponent - 1, QLatin1Char('0')) + digits;
        else if (exponent + 1 >= digits.size())
            out = digits + QString(exponent + 1 - digits.size(), QLatin1Char('0')) + QStringLiteral(".0");
        else
            out = digits.left(exponent + 1) + QLatin1Char('.') + digits.mid(exponent + 1);
    } else {
        out = digits.left(1);
        if (digits.size() > 1)
            out += QLatin1Char('.') + digits.mid(1);
        // The exponent is at least two digits wide with an explicit sign, as in "1e-05".
        out += QStringLiteral("e%1%2").arg(exponent < 0 ? QLatin1Char('-') : QLatin1Char('+')).arg(std::abs(exponent), 2, 10, QLatin1Char('0'));
    }
    if (std::signbit(value))
        out.prepend(QLatin1Char('-'));
    return out;
}

QString printValue(const ExifValue& value)
{
    if (const auto* n = std::get_if<std::int64_t>(&value))
        return QString::number(*n);
    if (const auto* r = std::get_if<ExifRational>(&value))
        return printRational(*r);
    return printReal(std::get<double>(value));
}

QString printValues(const std::vector<ExifValue>& values, std::uint32_t count)
{
    // With a count of 1 but no stored values, the bracket form "[]" is printed.
    if (count == 1 && !values.empty())
        return printValue(values.front());
    // Both tests are needed because `values` can hold fewer numbers than `count` declares.
    const bool cut = count > 50 && values.size() > 20;
    const std::size_t shown = cut ? 20 : values.size();
    QString out = QStringLiteral("[");
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0)
            out += QStringLiteral(", ");
        out += printValue(values[i]);
    }
    out += cut ? QStringLiteral(", ... ]") : QStringLiteral("]");
    return out;
}

namespace {

QString makeStringOf(const std::vector<ExifValue>& values, std::size_t from)
{
    QString text;
    QString digits;
    bool allZero = true;
    for (std::size_t i = from; i < values.size(); ++i) {
        const QString printed = printValue(values[i]);
        digits += printed;
        std::int64_t n = 0;
        // Only whole values 32..255 become characters; every value, whatever its kind, also adds
        // its printed form to the digit fallback.
        if (isWhole(values[i], &n) && n >= 32 && n < 256)
            text += QChar(char16_t(n));
        for (QChar c : printed) {
            if (c != QLatin1Char('0'))
                allZero = false;
        }
    }
    // Worked cases: {0, 0} prints "00", all zeros, so the result is empty; {1, 2} prints "12"; a
    // real such as 0.0 has a '.', so it is never all zero.
    if (text.isEmpty())
        text = (allZero && !digits.isEmpty()) ? QString() : digits;
    qsizetype b = 0;
    qsizetype e = text.size();
    // Blanks and NULs are trimmed at both ends only; inner ones stay.
    while (b < e && (text[b] == QLatin1Char(' ') || text[b] == QChar(0)))
        ++b;
    while (e > b && (text[e - 1] == QLatin1Char(' ') || text[e - 1] == QChar(0)))
        --e;
    return text.mid(b, e - b);
}

} // namespace

QString makeString(const std::vector<ExifValue>& values)
{
    return makeStringOf(values, 0);
}

QString makeStringUserComment(const std::vector<ExifValue>& values)
{
    const std::vector<ExifValue> code(values.begin(), values.begin() + std::ptrdiff_t(std::min<std::size_t>(8, values.size())));
    const QString name = makeString(code).toUpper();
    // An empty name covers a prefix made only of blanks or zero bytes; a prefix that is not one of
    // the known codes is kept as part of the text.
    const bool known = name.isEmpty() || name == QLatin1String("ASCII") || name == QLatin1String("UNICODE") || name == QLatin1String("JIS");
    return makeStringOf(values, known ? std::min<std::size_t>(8, values.size()) : 0);
}

QString nikonEvBias(const std::vector<ExifValue>& values)
{
    std::int64_t v[4] = {};
    if (!firstWholeValues(values, 4, v))
        return {};
    struct Known {
        std::int64_t first;
        const char* text;
    };
    static const Known known[] = {{252, "-2/3 EV"}, {253, "-1/2 EV"}, {254, "-1/3 EV"}, {0, "0 EV"},
                                  {2, "+1/3 EV"},   {3, "+1/2 EV"},   {4, "+2/3 EV"}};
    // The exact form with second byte 1, step 6 and fourth byte 0 uses the table: {254, 1, 6, 0}
    // gives "-1/3 EV".
    if (v[1] == 1 && v[2] == 6 && v[3] == 0) {
        for (const Known& k : known) {
            if (v[0] == k.first)
                return QString::fromLatin1(k.text);
        }
    }
    std::int64_t i = v[0];
    if (i == 0)
        return QStringLiteral("0 EV");
    QString out;
    // The first byte is a signed byte in two's complement: 250 becomes 6 steps with a "-" sign.
    if (i > 127) {
        i = 256 - i;
        out = QStringLiteral("-");
    } else {
        out = QStringLiteral("+");
    }
    const std::int64_t step = v[2];
    if (step == 0)
        return {};
    // The whole part is a true quotient, printed as a real ("+1.3333333333333333 1/3 EV").
    const double whole = double(i) / double(step);
    // The remainder is kept in [0, step) even when the step is negative.
    i = ((i % step) + step) % step;
    if (whole != 0)
        out += printReal(whole) + QLatin1Char(' ');
    if (i == 0)
        out += QStringLiteral("EV");
    else
        out += printValue(ExifRational{i, step}) + QStringLiteral(" EV");
    return out;
}

QString olympusSpecialMode(const std::vector<ExifValue>& values)
{
    std::int64_t v[3] = {};
    if (!firstWholeValues(values, 3, v))
        return {};
    static const char* const mode1[] = {"Normal", "Unknown", "Fast", "Panorama"};
    static const char* const mode2[] = {"Non-panoramic", "Left to right", "Right to left", "Bottom to top", "Top to bottom"};
    // Indexes out of range fall back to "Unknown"; the sequence number is printed as stored.
    const char* m1 = v[0] >= 0 && v[0] < 4 ? mode1[v[0]] : "Unknown";
    const char* m2 = v[2] >= 0 && v[2] < 5 ? mode2[v[2]] : "Unknown";
    return QStringLiteral("%1 - Sequence %2 - %3").arg(QLatin1String(m1)).arg(v[1]).arg(QLatin1String(m2));
}

} // namespace quilra::exif
