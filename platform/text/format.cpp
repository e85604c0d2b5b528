/*
 * Expands Delphi-style format strings against a list of tagged arguments. Run walks the pattern
 * once, copying plain characters and turning "%%" into "%". Every other "%" goes to Specifier,
 * which parses a Spec, lets Convert consume an argument by its type, then pads the text with
 * blanks to the width. One argument cursor advances with each value taken, "*" widths included,
 * and an index before ":" moves it. A missing argument, a type mismatch or an unknown type throws
 * through Fail.
 */
#include "platform/text/format.h"

#include <limits>

#include "platform/base/errors.h"
#include "platform/text/float_format.h"

namespace kalvex {

namespace {

constexpr int kNone = -1;
// Caps widths, precisions and indexes at 1048576, so "%99999999d" pads to at most that many
// blanks.
constexpr int kMaxNumber = 1 << 20;

struct Spec {
  bool left = false;
  int width = kNone;
  int precision = kNone;
  char type = 0;  // upper case
};

// Negative values that fit 32 bits print as their 32-bit pattern, as Delphi's
// Integer arguments do (an HRESULT shows as "80004005", not 16 digits).
uint64_t AsUnsigned(int64_t v) {
  // -1 becomes 4294967295 (FFFFFFFF in hex); a value below the 32-bit minimum keeps its full
  // 64-bit pattern.
  if (v < 0 && v >= std::numeric_limits<int32_t>::min()) return static_cast<uint32_t>(v);
  return static_cast<uint64_t>(v);
}

std::string ZeroPadded(std::string digits, int precision) {
  if (precision > static_cast<int>(digits.size())) {
    // A precision of kNone, or one no larger than the digit count, leaves the text unchanged; "42"
    // with 5 gives "00042".
    digits.insert(0, precision - digits.size(), '0');
  }
  return digits;
}

std::string Hex(uint64_t v, int min_digits) {
  std::string digits;
  do {
    digits.insert(digits.begin(), "0123456789ABCDEF"[v % 16]);
    v /= 16;
  } while (v != 0);
  return ZeroPadded(digits, min_digits);
}

// Widths and string precisions count UTF-16 units, as the Windows program counted
// characters; a UTF-8 sequence is never split.
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Only a four-byte UTF-8 lead (0xF0 and up) encodes a character that UTF-16 stores as a surrogate
// pair.
int UnitsOf(char lead) { return static_cast<unsigned char>(lead) >= 0xF0 ? 2 : 1; }

size_t Utf16Length(std::string_view s) {
  size_t units = 0;
  for (char c : s) {
    if (!IsContinuation(c)) units += UnitsOf(c);
  }
  return units;
}

std::string Utf16Prefix(const std::string& s, size_t max_units) {
  size_t units = 0;
  size_t end = 0;
  while (end < s.size()) {
    units += UnitsOf(s[end]);
    // Stops before a character that would cross the limit, so a limit of 1 in front of a four-byte
    // character yields "".
    if (units > max_units) break;
    ++end;
    while (end < s.size() && IsContinuation(s[end])) ++end;
  }
  return s.substr(0, end);
}

class Formatter {
 public:
  Formatter(std::string_view format, const FormatArg* args, size_t count, const TFormatSettings& fs)
      : format_(format), args_(args), arg_count_(count), fs_(fs) {}

  std::string Run() {
    while (pos_ < format_.size()) {
      const char c = format_[pos_++];
      if (c != '%') {
        out_ += c;
      } else if (pos_ < format_.size() && format_[pos_] == '%') {
        out_ += '%';
        ++pos_;
      } else {
        Specifier();
      }
    }
    return out_;
  }

 private:
  [[noreturn]] void Fail() const {
    throw Exception("Format '" + std::string(format_) + "' invalid or incompatible with argument");
  }

  const FormatArg::Value& NextArg() {
    if (next_arg_ >= arg_count_) Fail();
    return args_[next_arg_++].value();
  }

  template <typename T>
  const T& NextArgAs() {
    const T* value = std::get_if<T>(&NextArg());
    if (value == nullptr) Fail();
    return *value;
  }

  // Digits, or "*" taking an integer argument; kNone when neither is there. Values
  // are capped so that an absurd width cannot exhaust memory.
  int Number() {
    if (pos_ < format_.size() && format_[pos_] == '*') {
      ++pos_;
      const int64_t v = NextArgAs<int64_t>();
      // A negative "*" argument counts as 0, so it cannot ask for left alignment.
      return static_cast<int>(v < 0 ? 0 : (v > kMaxNumber ? kMaxNumber : v));
    }
    int value = kNone;
    while (pos_ < format_.size() && format_[pos_] >= '0' && format_[pos_] <= '9') {
      const int digit = format_[pos_++] - '0';
      value = value == kNone ? digit : value * 10 + digit;
      if (value > kMaxNumber) value = kMaxNumber;
    }
    return value;
  }

  Spec ParseSpec() {
    Spec spec;
    int number = Number();
    // A number followed by ":" is an argument index, not a width; "%1:s" moves the cursor to the
    // second argument, and the next specifier reads the third.
    if (number != kNone && pos_ < format_.size() && format_[pos_] == ':') {
      ++pos_;
      next_arg_ = static_cast<size_t>(number);
      number = kNone;
    }
    // "-" is taken only right after "%" or the index; in "%5-d" the "-" becomes the type and
    // fails.
    if (number == kNone && pos_ < format_.size() && format_[pos_] == '-') {
      spec.left = true;
      ++pos_;
    }
    spec.width = number != kNone ? number : Number();
    if (pos_ < format_.size() && format_[pos_] == '.') {
      ++pos_;
      spec.precision = Number();
      // A bare "." means precision 0, so "%.s" prints an empty string.
      if (spec.precision == kNone) spec.precision = 0;
    }
    if (pos_ >= format_.size()) Fail();
    const char type = format_[pos_++];
    spec.type = (type >= 'a' && type <= 'z') ? static_cast<char>(type - 'a' + 'A') : type;
    return spec;
  }

  void Specifier() {
    const Spec spec = ParseSpec();
    std::string text = Convert(spec);
    const size_t length = Utf16Length(text);
    if (spec.width > static_cast<int>(length)) {
      const std::string pad(spec.width - length, ' ');
      text = spec.left ? text + pad : pad + text;
    }
    out_ += text;
  }

  std::string Convert(const Spec& spec) {
    const int prec = spec.precision;
    switch (spec.type) {
      case 'D':
        return Decimal(NextArgAs<int64_t>(), prec);
      case 'U':
        return ZeroPadded(std::to_string(AsUnsigned(NextArgAs<int64_t>())), prec);
      case 'X':
        return Hex(AsUnsigned(NextArgAs<int64_t>()), prec < 0 ? 0 : prec);
      case 'P':
        // Needs a pointer argument and always prints two hex digits per pointer byte, which is 16
        // on a 64-bit build.
        return Hex(NextArgAs<uintptr_t>(), static_cast<int>(sizeof(void*) * 2));
      case 'S':
        return Text(NextArgAs<std::string>(), prec);
      case 'E':
        return Float(ffExponent, prec == kNone ? 15 : prec, 3);
      case 'F':
        // F, N and M pass 18 significant digits, so "%f" turns scientific only at 19 or more
        // integral digits; each float type needs a double, so an int argument fails.
        return Float(ffFixed, 18, prec == kNone ? 2 : prec);
      case 'G':
        return Float(ffGeneral, prec == kNone ? 15 : prec, 3);
      case 'N':
        return Float(ffNumber, 18, prec == kNone ? 2 : prec);
      case 'M':
        return Float(ffCurrency, 18, prec == kNone ? fs_.CurrencyDecimals : prec);
      default:
        Fail();
    }
  }

  static std::string Decimal(int64_t v, int precision) {
    // Negates in unsigned arithmetic, so INT64_MIN gives 9223372036854775808; padding counts
    // digits only, so "%.4d" of -5 gives "-0005".
    const uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    const std::string digits = ZeroPadded(std::to_string(magnitude), precision);
    return v < 0 ? "-" + digits : digits;
  }

  static std::string Text(const std::string& s, int precision) {
    return precision == kNone ? s : Utf16Prefix(s, static_cast<size_t>(precision));
  }

  std::string Float(TFloatFormat format, int precision, int digits) {
    return FloatToStrF(NextArgAs<double>(), format, precision, digits, fs_);
  }

  std::string_view format_;
  const FormatArg* args_;  // owned by the caller of Format
  size_t arg_count_;
  // args_ and fs_ must outlive the Formatter; each Format overload builds one and runs it within
  // the same expression.
  const TFormatSettings& fs_;
  size_t pos_ = 0;
  size_t next_arg_ = 0;
  std::string out_;
};

}  // namespace

std::string Format(std::string_view format, std::initializer_list<FormatArg> args,
                   const TFormatSettings& fs) {
  return Formatter(format, args.begin(), args.size(), fs).Run();
}

std::string Format(std::string_view format, const std::vector<FormatArg>& args,
                   const TFormatSettings& fs) {
  return Formatter(format, args.data(), args.size(), fs).Run();
}

std::string Format(std::string_view format, std::initializer_list<FormatArg> args) {
  return Format(format, args, FormatSettings());
}

}  // namespace kalvex
