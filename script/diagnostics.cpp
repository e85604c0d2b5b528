/*
 * Collects compiler messages. Add turns a source position into a message that carries its module's
 * name, and counts errors; once that count reaches the limit it throws CompileAbort to end the
 * compile. Clear resets everything for a new compile.
 */
#include "script/diagnostics.h"

namespace kalvex::script {

namespace {
// Past this many errors the rest are consequences of the first ones.
constexpr int kMaxErrors = 50;
}  // namespace

std::string CompilerMessage::MessageToString() const {
  const char* name = kind == MessageKind::Error     ? "Error"
                     : kind == MessageKind::Warning ? "Warning"
                                                    : "Hint";
  return std::string("[") + name + "] " + module + "(" + std::to_string(line) + ":" +
         std::to_string(col) + "): " + text;
}

void Diagnostics::Add(MessageKind kind, const SourcePos& where, std::string text) {
  CompilerMessage m;
  m.kind = kind;
  // An index outside the module table leaves the name empty, the same as for the main script.
  if (where.module >= 0 && where.module < static_cast<int>(modules_.size()))
    m.module = modules_[where.module];
  m.line = where.line;
  m.col = where.col;
  m.pos = where.pos;
  m.text = std::move(text);
  messages_.push_back(std::move(m));
  // The message is stored before the throw, so the error that reaches the limit still appears in
  // Messages().
  if (kind == MessageKind::Error && ++errors_ >= kMaxErrors) throw CompileAbort();
}

void Diagnostics::Clear() {
  messages_.clear();
  // Index 0 stays reserved for the main script, so positions with module 0 still resolve after a
  // reset.
  modules_.assign(1, "");
  errors_ = 0;
}

}  // namespace kalvex::script
