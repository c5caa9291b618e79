// Numbers held in files and in the program's own texts, read and written
// the same way whatever locale the user runs under ("1.5", never "1,5").
// No Qt: the engine libraries and the speech library use it alike.
#pragma once
#include <locale.h>

#include <optional>
#include <string>
#include <string_view>

namespace orv {

// The whole of `text` as a decimal number ("1.5", "-2e3", "+7", "inf");
// nothing when it holds anything else, blanks included. A value too large
// for a double reads as an infinity of its sign, one too small as zero.
std::optional<double> ParseCNumber(std::string_view text);

// As atof in the C locale: leading blanks, then the longest number at the
// start of `text`; zero when there is none.
double LeadingCNumber(std::string_view text);

// The shortest text that reads back as `value` ("1.5", "0.1", "1e-07").
std::string FormatCNumber(double value);
// `value` with `decimals` digits after the point ("1.50").
std::string FormatCNumber(double value, int decimals);

// While it lives, the C library functions of this thread (scanf, strtod,
// printf) read and write numbers as in the C locale, whatever the process
// locale is: for libraries that read their files with them.
class ScopedCNumericLocale {
 public:
  ScopedCNumericLocale();
  ~ScopedCNumericLocale();
  ScopedCNumericLocale(const ScopedCNumericLocale&) = delete;
  ScopedCNumericLocale& operator=(const ScopedCNumericLocale&) = delete;

 private:
  locale_t locale_ = nullptr;
  locale_t previous_ = nullptr;
};

}  // namespace orv
