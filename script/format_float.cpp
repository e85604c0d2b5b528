/*
 * Formats a number under a pattern of placeholders. FormatFloat splits the pattern into ';'
 * sections and picks one by the value's sign. Analyze turns that section into a Layout: prefix,
 * digit counts, grouping and exponent style. Fixed or Scientific then render the value from the
 * decimal digits RoundedDigits produces. They also report whether the result rounded to zero, so a
 * third section can replace it.
 */
#include "script/format_float.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/text/float_format.h"

namespace kalvex::script {

namespace {

// The sections of a format, split at ';' outside quotes.
std::vector<std::string_view> Sections(std::string_view format) {
  std::vector<std::string_view> out;
  size_t start = 0;
  char quote = 0;
  // A quote of the other kind inside a quoted run is plain text, and a ';' inside either kind is
  // not a separator.
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == ';') {
      out.push_back(format.substr(start, i - start));
      start = i + 1;
    }
  }
  out.push_back(format.substr(start));
  return out;
}

struct Layout {
  std::string prefix, suffix;  // text before the first and after the last placeholder
  int int_zeros = 0;           // '0's before the decimal point
  int decimals = 0;            // placeholders after it
  int min_decimals = 0;        // up to the last '0' after it
  bool thousands = false;
  bool scientific = false;
  char exp_letter = 'E';
  bool exp_plus = false;  // "E+": the exponent always has a sign
  int exp_digits = 0;
};

// For "#,##0.00" this gives no prefix, grouping on, one integer zero and two decimals, both of
// them required.
Layout Analyze(std::string_view section) {
  Layout l;
  bool seen_digit = false, after_point = false;
  std::string pending;  // literal text since the last placeholder
  for (size_t i = 0; i < section.size(); ++i) {
    char c = section[i];
    if (c == '\'' || c == '"') {
      size_t end = section.find(c, i + 1);
      if (end == std::string_view::npos) end = section.size();
      pending.append(section.substr(i + 1, end - i - 1));
      i = end;
    } else if (c == '0' || c == '#') {
      if (!seen_digit) l.prefix = std::move(pending);
      pending.clear();
      seen_digit = true;
      if (after_point) {
        ++l.decimals;
        if (c == '0') l.min_decimals = l.decimals;
      } else if (c == '0' || l.int_zeros > 0) {
        l.int_zeros += c == '0';
      }
    } else if (c == '.' && !after_point && !l.scientific) {
      after_point = true;
      if (!seen_digit) l.prefix = std::move(pending), pending.clear(), seen_digit = true;
    } else if (c == ',') {
      l.thousands = true;
    } else if ((c == 'E' || c == 'e') && i + 1 < section.size() &&
               (section[i + 1] == '+' || section[i + 1] == '-') && seen_digit) {
      l.scientific = true;
      l.exp_letter = c;
      l.exp_plus = section[i + 1] == '+';
      // Skips the letter and its sign and counts the zeros after them. It then steps back one, so
      // the for loop's increment lands on the first byte after the zeros.
      i += 2;
      while (i < section.size() && section[i] == '0') ++l.exp_digits, ++i;
      --i;
    } else {
      pending += c;
    }
  }
  if (seen_digit)
    l.suffix = std::move(pending);
  else
    l.prefix = std::move(pending);
  return l;
}

// |value| rounded half away from zero to `decimals` places: its digits and the position of
// the decimal point in them.
std::string RoundedDigits(double value, int decimals, int& point) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17e", std::fabs(value));  // d.ddddde±x
  std::string digits;
  for (const char* p = buf; *p && *p != 'e'; ++p)
    if (*p != '.') digits += *p;
  // point counts the digits before the decimal point, so 1.23e+02 gives 3.
  point = std::atoi(std::strchr(buf, 'e') + 1) + 1;
  int keep = point + decimals;
  if (keep < 0) return point = 1, std::string();
  // keep may be zero: 0.006 to two places has point -2 and keep 0. Digit 6 rounds up with nothing
  // to carry into, so '1' is prepended and point becomes -1, which reads as 0.01.
  if (keep < static_cast<int>(digits.size())) {
    bool up = digits[keep] >= '5';
    digits.resize(keep);
    // The carry runs left through nines: 99.96 to one place has point 2 and keep 3, and digits[3]
    // is at least 5. So 999 becomes 000, and '1' is prepended with point 3, giving 100.0.
    for (int i = keep - 1; up && i >= 0; --i) {
      up = digits[i] == '9';
      digits[i] = up ? '0' : digits[i] + 1;
    }
    if (up) digits.insert(digits.begin(), '1'), ++point;
  }
  return digits;
}

std::string Grouped(const std::string& int_part, const TFormatSettings& fs) {
  if (!fs.ThousandSeparator) return int_part;
  std::string out;
  for (size_t i = 0; i < int_part.size(); ++i) {
    // A separator goes before every digit whose remaining count is a multiple of three: 1234567
    // becomes 1,234,567.
    if (i && (int_part.size() - i) % 3 == 0) out += fs.ThousandSeparator;
    out += int_part[i];
  }
  return out;
}

std::string Fixed(double value, const Layout& l, const TFormatSettings& fs, bool& zero) {
  int point = 0;
  std::string digits = RoundedDigits(value, l.decimals, point);
  zero = digits.find_first_not_of('0') == std::string::npos;
  // Takes the digits before the point, padded with zeros when point runs past the stored digits.
  // Leading zeros are then stripped and refilled up to the '0' placeholder count.
  std::string int_part = point > 0 ? digits.substr(0, std::min<size_t>(point, digits.size())) : "";
  int_part.resize(std::max(point, 0), '0');
  int_part.erase(0, std::min(int_part.find_first_not_of('0'), int_part.size()));
  if (static_cast<int>(int_part.size()) < l.int_zeros)
    int_part.insert(0, l.int_zeros - int_part.size(), '0');
  std::string frac;
  for (int i = 0; i < l.decimals; ++i) {
    int at = point + i;
    frac += at >= 0 && at < static_cast<int>(digits.size()) ? digits[at] : '0';
  }
  while (static_cast<int>(frac.size()) > l.min_decimals && frac.back() == '0') frac.pop_back();
  std::string out = l.thousands ? Grouped(int_part, fs) : int_part;
  if (!frac.empty()) out += fs.DecimalSeparator + frac;
  return out;
}

std::string Scientific(double value, const Layout& l, const TFormatSettings& fs, bool& zero) {
  int int_digits = std::max(l.int_zeros, 1);
  int point = 0;
  RoundedDigits(value, 17, point);  // where the first digit stands
  zero = value == 0;
  // The exponent leaves int_digits digits before the point. Under "0.00E+00", 12567 has point 5,
  // so the exponent is 4 and the mantissa 1.2567 shows as 1.26, giving 1.26E+04.
  int exponent = zero ? 0 : point - int_digits;
  double scaled = zero ? 0 : value / std::pow(10.0, exponent);
  Layout mantissa = l;
  mantissa.thousands = false;
  bool unused = false;
  std::string out = Fixed(scaled, mantissa, fs, unused);
  std::string exp = std::to_string(std::abs(exponent));
  if (static_cast<int>(exp.size()) < l.exp_digits) exp.insert(0, l.exp_digits - exp.size(), '0');
  out += l.exp_letter;
  if (exponent < 0)
    out += '-';
  else if (l.exp_plus)
    out += '+';
  return out + exp;
}

}  // namespace

std::string FormatFloat(std::string_view format, double value, const TFormatSettings& fs) {
  if (!std::isfinite(value) || format.empty()) return FloatToStrGeneral(value, 15, fs);
  std::vector<std::string_view> sections = Sections(format);
  bool negative = value < 0;
  // A non-empty second section is used for negatives, and no minus is added to it.
  size_t chosen = negative && sections.size() > 1 && !sections[1].empty() ? 1 : 0;
  Layout l = Analyze(sections[chosen]);
  bool zero = false;
  std::string number = l.scientific ? Scientific(value, l, fs, zero) : Fixed(value, l, fs, zero);
  // Zero is judged after rounding, so -0.001 under "0.00;;Zero" shows the third section's text.
  if (zero && sections.size() > 2 && !sections[2].empty()) {
    Layout z = Analyze(sections[2]);
    return z.prefix + (z.scientific ? Scientific(0, z, fs, zero) : Fixed(0, z, fs, zero)) +
           z.suffix;
  }
  // A value that rounds to zero drops its minus: -0.001 under "0.00" gives 0.00.
  std::string sign = negative && chosen == 0 && !zero ? "-" : "";
  return sign + l.prefix + number + l.suffix;
}

}  // namespace kalvex::script
