#pragma once
// The virtual machine that runs a compiled program.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "script/builtins.h"
#include "script/objects.h"
#include "script/program.h"

namespace kalvex::script {

class HostArgs;

// Limits a host sets so a faulty script can neither hang nor exhaust the process.
struct ExecLimits {
  uint64_t max_steps = 0;  // jumps back, loop turns and calls; 0: no limit
  int max_call_depth = 1000;
  size_t max_string = 64u << 20;           // longest string
  uint64_t max_string_bytes = 1ull << 30;  // characters of all strings built in one run
  size_t max_array = 16u << 20;            // longest dynamic array
  uint64_t max_cells = 64u << 20;          // array and record cells created in one run
  bool file_access = true;                 // TFileStream, LoadFromFile and SaveToFile
};

struct ExecError {
  std::string message;
  int proc = -1;      // procedure number
  int position = -1;  // byte-code position within it
  int64_t code = 0;   // the code RaiseException was given
  Value object;       // the exception object, when the script raised one
};

class VM {
 public:
  // Runs whatever `program` holds when Run is called: the program may be compiled anew
  // between runs (after Clear).
  explicit VM(const Program& program);
  ~VM();
  VM(const VM&) = delete;
  VM& operator=(const VM&) = delete;

  void SetLimits(const ExecLimits& limits) { limits_ = limits; }
  // Copies every global's starting value; the host then sets its variables.
  void Reset();
  // Lets go of what the last run left (globals, stack) before the program is compiled anew;
  // the machine keeps its storage.
  void Clear();
  std::vector<Value>& Globals() { return globals_; }
  // Runs procedure `proc` (without arguments). False after a run-time error (see Error).
  bool Run(int proc);
  const ExecError& Error() const { return error_; }

 private:
  struct Frame {
    const ProcCode* proc;
    const int32_t* return_ip;
    Value* base;
    size_t outer;  // the frame of the enclosing routine, for nested routines
  };
  struct Handler {
    bool is_finally;
    const int32_t* target;
    size_t frame_count;
    Value* sp;
    size_t pending_count;  // finally and except blocks running when the try began
    size_t handled_count;
  };

  void loop();
  void enterProc(int proc, size_t outer = 0);
  // The frame `hops` enclosing-routine links out from the current one.
  size_t outerFrame(int hops) const;
  bool unwind(const ExecError& error);
  void popTo(Value* new_sp);
  void fail(const std::string& message);
  Value callHost(int index, HostArgs& args);
  // The one-character string of a character code.
  const Value& charString(int64_t code);
  void countStep();
  void dropHeldObjects();

  const Program& program_;
  ExecLimits limits_;
  ExecContext ctx_;
  std::vector<Value> globals_;
  Value* stack_ = nullptr;  // fixed capacity, so references to slots stay valid
  size_t capacity_;
  Value* sp_ = nullptr;  // next free slot
  const int32_t* ip_ = nullptr;
  std::vector<Frame> frames_;
  std::vector<Handler> handlers_;
  std::vector<ExecError> pending_;  // errors whose finally blocks run
  struct Handled {
    std::string message;
    int64_t code;
    Value object;
  };
  std::vector<Handled> handled_;  // errors whose except blocks run
  void setException(Handled h);
  Handled takeException();
  MemberContext members_;
  uint64_t steps_left_ = 0;
  uint64_t cells_left_ = 0;
  void chargeCells(uint64_t cells);
  ExecError error_;
  // Recently made one-character strings by character code modulo the count.
  struct CharString {
    int code = -1;
    Value text;
  };
  CharString char_strings_[16];
};

}  // namespace kalvex::script
