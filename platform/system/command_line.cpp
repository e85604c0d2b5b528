// Splitting a command line into words by the quoting rules of a POSIX shell, and
// quoting a text so that it reaches one word literally.
#include "platform/system/command_line.h"

namespace kalvex {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Inside double quotes a backslash quotes only these.
bool EscapableInDoubleQuotes(char c) {
  return c == '"' || c == '\\' || c == '$' || c == '`' || c == '\n';
}

// Outside quotes these stand for themselves.
bool IsPlain(char c) { return !IsBlank(c) && c != '\\' && c != '\'' && c != '"'; }

// Reads a command line one character at a time.
class WordReader {
 public:
  enum class State { kOutside, kBackslash, kSingle, kDouble, kDoubleBackslash };

  void Feed(char c) {
    switch (state_) {
      case State::kOutside:
        return FeedOutside(c);
      case State::kBackslash:
        if (c != '\n') word_ += c;
        state_ = State::kOutside;
        return;
      case State::kSingle:
        if (c == '\'') {
          state_ = State::kOutside;
        } else {
          word_ += c;
        }
        return;
      case State::kDouble:
        if (c == '"') {
          state_ = State::kOutside;
        } else if (c == '\\') {
          state_ = State::kDoubleBackslash;
        } else {
          word_ += c;
        }
        return;
      case State::kDoubleBackslash:
        if (!EscapableInDoubleQuotes(c)) word_ += '\\';
        if (c != '\n') word_ += c;
        state_ = State::kDouble;
        return;
    }
  }
  State state() const { return state_; }
  // The words read; nullopt when a quote is still open.
  std::optional<std::vector<std::string>> Finish() {
    if (state_ != State::kOutside && state_ != State::kBackslash) return std::nullopt;
    if (inWord_) words_.push_back(std::move(word_));
    return std::move(words_);
  }

 private:
  void FeedOutside(char c) {
    if (IsBlank(c)) {
      if (inWord_) words_.push_back(std::move(word_));
      word_.clear();
      inWord_ = false;
      return;
    }
    inWord_ = true;
    if (c == '\\') {
      state_ = State::kBackslash;
    } else if (c == '\'') {
      state_ = State::kSingle;
    } else if (c == '"') {
      state_ = State::kDouble;
    } else {
      word_ += c;
    }
  }

  State state_ = State::kOutside;
  std::vector<std::string> words_;
  std::string word_;
  bool inWord_ = false;
};

std::string EscapedForDoubleQuotes(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string QuotedOutside(std::string_view text) {
  bool plain = !text.empty();
  for (char c : text) plain = plain && IsPlain(c);
  if (plain) return std::string(text);
  std::string quoted = EscapedForDoubleQuotes(text);
  quoted.insert(quoted.begin(), '"');
  quoted.push_back('"');
  return quoted;
}

std::string QuotedInSingleQuotes(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\'') {
      out.append("'\\''");  // closes the quotes, adds a quoted ', opens them again
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

std::optional<std::vector<std::string>> SplitCommandLine(std::string_view text) {
  WordReader reader;
  for (char c : text) reader.Feed(c);
  return reader.Finish();
}

std::string QuoteIntoCommandLine(std::string_view before, std::string_view text) {
  using State = WordReader::State;
  WordReader reader;
  for (char c : before) reader.Feed(c);
  std::string quoted;
  switch (reader.state()) {
    case State::kOutside:
    case State::kBackslash:
      quoted = QuotedOutside(text);
      break;
    case State::kSingle:
      return QuotedInSingleQuotes(text);
    case State::kDouble:
    case State::kDoubleBackslash:
      quoted = EscapedForDoubleQuotes(text);
      break;
  }
  // A backslash left open before the text would quote its first character: a
  // line continuation ends it first.
  if (quoted.empty()) return quoted;
  const bool acts = reader.state() == State::kBackslash         ? !IsPlain(quoted[0])
                    : reader.state() == State::kDoubleBackslash ? EscapableInDoubleQuotes(quoted[0])
                                                                : false;
  if (acts) quoted.insert(quoted.begin(), '\n');
  return quoted;
}

}  // namespace kalvex
