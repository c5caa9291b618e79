/*
 * Converts between numbers and text with a '.' as decimal point whatever the locale, using
 * from_chars and to_chars. Both readers share ReadAt and differ in what they accept around the
 * number. ScopedCNumericLocale gives the same number format to locale-dependent C functions on the
 * calling thread while it lives.
 */
#include "platform/numbers/c_numbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace orv {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Reads a number at the start of [at, end); `used` is how many characters
// it took (zero when there is none).
double ReadAt(const char* at, const char* end, size_t& used) {
  used = 0;
  const char* from = at;
  // from_chars takes no '+'; strtod does.
  if (from != end && *from == '+' && from + 1 != end && from[1] != '-' && from[1] != '+') ++from;
  double value = 0;
  const auto [stop, error] = std::from_chars(from, end, value, std::chars_format::general);
  if (stop == from) return 0;
  // Counted from `at`, so a skipped '+' is included: "+1.5" gives 4, the whole text.
  used = static_cast<size_t>(stop - at);
  // from_chars leaves value untouched in this case, so the result is made here: "1e999" gives
  // infinity and "-1e-999" gives -0.0.
  if (error == std::errc::result_out_of_range) {
    // Too large, or too small: which, the exponent's sign tells.
    bool negativeExponent = false;
    for (const char* c = from; c != stop; ++c)
      if (*c == 'e' || *c == 'E') negativeExponent = c + 1 != stop && c[1] == '-';
    const bool negative = *from == '-';
    if (negativeExponent) return negative ? -0.0 : 0.0;
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  return value;
}

}  // namespace

std::optional<double> ParseCNumber(std::string_view text) {
  size_t used = 0;
  const double value = ReadAt(text.data(), text.data() + text.size(), used);
  // The number must fill the text: "12 " uses 2 of 3 characters and is refused, as is a leading
  // blank.
  if (used == 0 || used != text.size()) return std::nullopt;
  return value;
}

double LeadingCNumber(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && IsBlank(text[at])) ++at;
  size_t used = 0;
  // What follows the number is ignored, so " 3.5 dB" gives 3.5; text without a number gives 0.
  return ReadAt(text.data() + at, text.data() + text.size(), used);
}

std::string FormatCNumber(double value) {
  char buffer[64];
  // Without a precision, to_chars writes the shortest text that reads back as the same value.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? std::string(buffer, end) : std::string();
}

std::string FormatCNumber(double value, int decimals) {
  // Enough for the longest case: a sign, 309 digits, the point and 60 decimals make 371
  // characters.
  char buffer[400];
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals < 0 ? 0 : decimals > 60 ? 60 : decimals);
  return error == std::errc() ? std::string(buffer, end) : std::string();
}

ScopedCNumericLocale::ScopedCNumericLocale() {
  locale_t current = uselocale(nullptr);
  locale_t copy = duplocale(current);
  if (!copy) return;
  // On success newlocale takes over the copy, so it is freed here only on failure. The other
  // categories stay as the thread had them.
  locale_ = newlocale(LC_NUMERIC_MASK, "C", copy);
  if (!locale_) {
    freelocale(copy);
    return;
  }
  previous_ = uselocale(locale_);
}

ScopedCNumericLocale::~ScopedCNumericLocale() {
  if (!locale_) return;
  // Switched back first, as a locale still in use must not be freed.
  uselocale(previous_);
  freelocale(locale_);
}

}  // namespace orv
