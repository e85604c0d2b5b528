#pragma once
// Compiler messages and the collection the compiler writes them to.

#include <stdexcept>
#include <string>
#include <vector>

#include "script/token.h"

namespace kalvex::script {

enum class MessageKind { Error, Warning, Hint };

struct CompilerMessage {
  MessageKind kind = MessageKind::Error;
  std::string module;  // empty for the main script, else the include name
  int line = 0;
  int col = 0;
  int pos = 0;  // 1-based character position within the module's text
  std::string text;

  // "[Error] (12:5): Unknown identifier 'x'", the module before the parenthesis.
  std::string MessageToString() const;
};

// Thrown to abandon a compile after an error that leaves nothing to go on with.
struct CompileAbort : std::runtime_error {
  CompileAbort() : std::runtime_error("compile abandoned") {}
};

class Diagnostics {
 public:
  void Add(MessageKind kind, const SourcePos& where, std::string text);
  void Error(const SourcePos& where, std::string text) {
    Add(MessageKind::Error, where, std::move(text));
  }
  bool HasErrors() const { return errors_ > 0; }
  // Module names by index; index 0 is the main script.
  std::vector<std::string>& Modules() { return modules_; }
  const std::vector<CompilerMessage>& Messages() const { return messages_; }
  void Clear();

 private:
  std::vector<CompilerMessage> messages_;
  std::vector<std::string> modules_{""};
  int errors_ = 0;
};

}  // namespace kalvex::script
