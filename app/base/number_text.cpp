/*
 * Formats doubles by taking the shortest round-trip digits from std::to_chars and placing the
 * decimal point itself. NaN, infinities and zeros return early; the rest is split into sign,
 * digits and exponent, which choose one of four layouts. doubleToQString only converts that
 * result.
 */
#include "number_text.h"

#include <array>
#include <charconv>
#include <cmath>

namespace tovrin {

std::string doubleToText(double value)
{
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "Infinity" : "-Infinity";
    }
    // Negative zero also equals 0, so only the sign bit tells them apart.
    if (value == 0) {
        return std::signbit(value) ? "-0.0" : "0.0";
    }
    // Shortest round-trip digits in scientific form: d[.ddd]e[+-]x.
    std::array<char, 64> buffer{};
    const auto result
        = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
    const std::string_view sci(buffer.data(), static_cast<size_t>(result.ptr - buffer.data()));
    const bool negative = sci.front() == '-';
    const size_t ePos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(negative ? 1 : 0, ePos - (negative ? 1 : 0))) {
        if (c != '.') {
            digits.push_back(c);
        }
    }
    int exponent = 0;
    // std::from_chars accepts a minus but no leading plus, so "+" is skipped.
    std::from_chars(sci.data() + ePos + 1 + (sci[ePos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
    // value = 0.d1d2...dk x 10^n
    const int k = static_cast<int>(digits.size());
    // 1234.5 arrives as "1.2345e+03": digits "12345", k = 5, n = 4, giving "1234.5" below.
    const int n = exponent + 1;
    std::string out = negative ? "-" : "";
    // 1500 has digits "15" and n = 4, so two zeros are added: "1500.0".
    if (k <= n && n <= 21) {
        out += digits;
        out.append(static_cast<size_t>(n - k), '0');
        out += ".0";
    } else if (0 < n && n <= 21) {
        out += digits.substr(0, static_cast<size_t>(n));
        out += '.';
        out += digits.substr(static_cast<size_t>(n));
    } else if (-6 < n && n <= 0) {
        // 0.00015 has n = -3: three zeros, then "15".
        out += "0.";
        out.append(static_cast<size_t>(-n), '0');
        out += digits;
    } else {
        out += digits.substr(0, 1);
        if (k > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += (n - 1) < 0 ? '-' : '+';
        out += std::to_string(std::abs(n - 1));
    }
    return out;
}

QString doubleToQString(double value)
{
    return QString::fromStdString(doubleToText(value));
}

std::string intToText(std::int64_t value)
{
    return std::to_string(value);
}

} // namespace tovrin
