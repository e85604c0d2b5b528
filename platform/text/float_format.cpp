#include "platform/text/float_format.h"

#include <locale.h>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/base/errors.h"
#include "platform/text/text_compare.h"

namespace kalvex {

namespace {

constexpr int kMaxPrecision = 18;

// A non-negative value as 0.d1d2... x 10^exponent; no leading or trailing zero
// digits, and no digits at all for zero.
struct DecimalDigits {
  std::string digits;
  int exponent = 0;
};

// The exact decimal expansion of a double (every double is a finite binary
// fraction), so rounding below decides halves on the true value.
DecimalDigits ExactDigits(double magnitude) {
  // A double m x 2^e with m in [0.5, 1) has 53 - e binary places after the point,
  // and as many decimal places; subnormals stop at 1074.
  int binary_exponent = 0;
  std::frexp(magnitude, &binary_exponent);
  const int places = std::clamp(53 - binary_exponent, 0, 1074);
  char buf[1500];  // 309 integral digits + separator + 1074 decimals at most
  const auto result =
      std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::fixed, places);
  DecimalDigits out;
  int integral = 0;
  bool before_point = true;
  for (const char* p = buf; p != result.ptr; ++p) {
    if (*p == '.') {
      before_point = false;
    } else if (out.digits.empty() && *p == '0') {
      if (!before_point) --out.exponent;  // leading zero after the point
    } else {
      out.digits += *p;
      if (before_point) ++integral;
    }
  }
  if (integral > 0) out.exponent = integral;
  while (!out.digits.empty() && out.digits.back() == '0') out.digits.pop_back();
  if (out.digits.empty()) out.exponent = 0;
  return out;
}

// Keeps the first `keep` digits; a dropped part of a half or more rounds up.
void RoundDigits(DecimalDigits& d, int keep) {
  if (keep >= static_cast<int>(d.digits.size())) return;
  const bool up = keep >= 0 && d.digits[keep] >= '5';
  d.digits.resize(keep < 0 ? 0 : keep);
  if (up) {
    int i = keep - 1;
    while (i >= 0 && d.digits[i] == '9') d.digits[i--] = '0';
    if (i >= 0) {
      ++d.digits[i];
    } else {
      d.digits.insert(d.digits.begin(), '1');
      ++d.exponent;
    }
  }
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits.empty()) d.exponent = 0;
}

int ClampPrecision(int precision) {
  return precision < 1 ? 1 : (precision > kMaxPrecision ? kMaxPrecision : precision);
}

char DigitAt(const DecimalDigits& d, int i) {
  return i >= 0 && i < static_cast<int>(d.digits.size()) ? d.digits[i] : '0';
}

// The integral part with an optional thousands separator, and `decimals` decimals.
std::string FixedForm(const DecimalDigits& d, int decimals, char separator, char thousands) {
  std::string whole;
  const int whole_count = d.exponent > 0 ? d.exponent : 0;
  for (int i = 0; i < whole_count; ++i) {
    if (thousands != 0 && i > 0 && (whole_count - i) % 3 == 0) whole += thousands;
    whole += DigitAt(d, i);
  }
  if (whole.empty()) whole = "0";
  if (decimals <= 0) return whole;
  whole += separator;
  for (int i = 0; i < decimals; ++i) whole += DigitAt(d, d.exponent + i);
  return whole;
}

std::string GeneralForm(const DecimalDigits& d, int precision, char separator) {
  if (d.digits.empty()) return "0";
  if (d.exponent >= -3 && d.exponent <= precision) {
    const int decimals = static_cast<int>(d.digits.size()) - d.exponent;
    return FixedForm(d, decimals, separator, 0);
  }
  std::string out(1, d.digits[0]);
  if (d.digits.size() > 1) out += separator + d.digits.substr(1);
  return out + "E" + std::to_string(d.exponent - 1);
}

std::string ExponentForm(const DecimalDigits& d, int precision, int exp_digits, char separator) {
  std::string out(1, DigitAt(d, 0));
  if (precision > 1) out += separator;
  for (int i = 1; i < precision; ++i) out += DigitAt(d, i);
  const int exponent = d.digits.empty() ? 0 : d.exponent - 1;
  std::string exp_text = std::to_string(exponent < 0 ? -exponent : exponent);
  if (static_cast<int>(exp_text.size()) < exp_digits) {
    exp_text.insert(0, exp_digits - exp_text.size(), '0');
  }
  return out + (exponent < 0 ? "E-" : "E+") + exp_text;
}

// Windows' currency layouts: '$' stands for the currency string, '1' for the amount.
std::string CurrencyForm(const std::string& amount, bool negative, const TFormatSettings& fs) {
  static const char* const kPositive[] = {"$1", "1$", "$ 1", "1 $"};
  static const char* const kNegative[] = {"($1)", "-$1",  "$-1",   "$1-",  "(1$)", "-1$",
                                          "1-$",  "1$-",  "-1 $",  "-$ 1", "1 $-", "$ 1-",
                                          "$ -1", "1- $", "($ 1)", "(1 $)"};
  const char* pattern =
      negative ? kNegative[fs.NegCurrFormat % 16] : kPositive[fs.CurrencyFormat % 4];
  std::string out;
  for (const char* p = pattern; *p != '\0'; ++p) {
    if (*p == '$') {
      out += fs.CurrencyString;
    } else if (*p == '1') {
      out += amount;
    } else {
      out += *p;
    }
  }
  return out;
}

std::string FormatFinite(double value, TFloatFormat format, int precision, int digits,
                         const TFormatSettings& fs) {
  const double magnitude = std::fabs(value);
  precision = ClampPrecision(precision);
  digits = digits < 0 ? 0 : (digits > kMaxPrecision ? kMaxPrecision : digits);
  DecimalDigits d = ExactDigits(magnitude);
  std::string body;
  if (format == ffGeneral) {
    RoundDigits(d, precision);
    body = GeneralForm(d, precision, fs.DecimalSeparator);
  } else if (format == ffExponent || d.exponent > precision) {
    RoundDigits(d, precision);
    body = ExponentForm(d, precision, format == ffExponent ? digits : 3, fs.DecimalSeparator);
  } else {
    RoundDigits(d, d.exponent + digits);
    const char thousands = format == ffFixed ? 0 : fs.ThousandSeparator;
    body = FixedForm(d, digits, fs.DecimalSeparator, thousands);
    if (format == ffCurrency) return CurrencyForm(body, value < 0 && !d.digits.empty(), fs);
  }
  // A value that rounds to zero shows no sign.
  return value < 0 && !d.digits.empty() ? "-" + body : body;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

size_t SkipDigits(std::string_view text, size_t pos) {
  while (pos < text.size() && IsDigit(text[pos])) ++pos;
  return pos;
}

// Rewrites a number of the form [sign] digits [sep digits] [E [sign] digits] with "."
// as the separator; false when the text has any other shape.
bool NormalizeNumber(std::string_view text, char separator, std::string& out) {
  out.clear();
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    if (text[0] == '-') out += '-';
    text.remove_prefix(1);
  }
  const size_t int_end = SkipDigits(text, 0);
  size_t end = int_end;
  if (end < text.size() && text[end] == separator) end = SkipDigits(text, end + 1);
  if (int_end == 0 && end <= 1) return false;  // no digit before or after the separator
  out += text.substr(0, int_end);
  if (end > int_end) out += "." + std::string(text.substr(int_end + 1, end - int_end - 1));
  if (end == text.size()) return true;
  if (text[end] != 'e' && text[end] != 'E') return false;
  size_t exp = end + 1;
  if (exp < text.size() && (text[exp] == '+' || text[exp] == '-')) ++exp;
  const size_t exp_end = SkipDigits(text, exp);
  if (exp_end == exp || exp_end != text.size()) return false;
  out += text.substr(end);
  return true;
}

bool ParseSpecial(std::string_view text, double& value) {
  if (SameText(text, "NAN")) {
    value = std::nan("");
  } else if (SameText(text, "INF") || SameText(text, "+INF")) {
    value = HUGE_VAL;
  } else if (SameText(text, "-INF")) {
    value = -HUGE_VAL;
  } else {
    return false;
  }
  return true;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                        const TFormatSettings& fs) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  return FormatFinite(value, format, precision, digits, fs);
}

std::string FloatToStrGeneral(double value, int precision, const TFormatSettings& fs) {
  return FloatToStrF(value, ffGeneral, precision, 0, fs);
}

std::string FloatToStrGeneral(double value, int precision) {
  return FloatToStrGeneral(value, precision, FormatSettings());
}

std::string FloatToStr(double value) { return FloatToStrGeneral(value, 15, FormatSettings()); }

bool TryStrToFloat(std::string_view text, double& value, const TFormatSettings& fs) {
  text = TrimBlanks(text);
  if (ParseSpecial(text, value)) return true;
  std::string normalized;
  if (!NormalizeNumber(text, fs.DecimalSeparator, normalized)) return false;
  // The shape is checked above; an overflow is no valid value, an underflow is.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
  const double parsed = strtod_l(normalized.c_str(), nullptr, c_locale);
  if (std::isinf(parsed)) return false;
  value = parsed;
  return true;
}

bool TryStrToFloat(std::string_view text, double& value) {
  return TryStrToFloat(text, value, FormatSettings());
}

std::string FloatToInvariantStr(double value) {
  return FloatToStrGeneral(value, 15, TFormatSettings{});
}

bool TryInvariantStrToFloat(std::string_view text, double& value) {
  return TryStrToFloat(text, value, TFormatSettings{});
}

double StrToFloat(std::string_view text) {
  double value = 0;
  if (!TryStrToFloat(text, value)) {
    throw Exception("'" + std::string(text) + "' is not a valid floating point value");
  }
  return value;
}

}  // namespace kalvex
