#pragma once
// A small typed server object, the class registration around it and helpers to run
// one side of a connection in a forked process.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>

#include "platform/com/com.h"
#include "tests/fork_support.h"
#include "tests/platform/registry/registry_test_support.h"

namespace kalvex {

enum TestDispid : DISPID {
  kEcho = 1,    // answers its arguments
  kFail = 2,    // E_ACCESSDENIED with a text naming its argument
  kWhoAmI = 3,  // the caller's pid (I4), uid (UI4) and inProcess (BOOL)
  kAdd = 4,     // (I4, I4) -> I4, checking count and types
  kBlock = 5,   // waits until the test opens the gate
  kLive = 6,    // the number of live test objects in the server (I4)
  kThrow = 7,   // lets an exception escape
  kBig = 8,     // a text of the given number of characters
};

// Where kBlock calls wait.
class Gate {
 public:
  std::function<void()> onEnter;

  void Enter() {
    if (onEnter) onEnter();
    std::unique_lock lock(mutex_);
    ++entered_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  void WaitEntered(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return entered_ >= count; });
  }
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int entered_ = 0;
  bool open_ = false;
};

class TestObject : public IComObject {
 public:
  static inline std::atomic<int> live{0};
  static inline Gate* gate = nullptr;

  TestObject() { ++live; }
  ~TestObject() override { --live; }

  ComReply Invoke(DISPID dispid, const std::vector<ComValue>& in,
                  const ComCaller& caller) override {
    switch (dispid) {
      case kEcho:
        return {S_OK, in, ""};
      case kFail:
        return {E_ACCESSDENIED, {}, "Access denied for " + in.at(0).AsBStr()};
      case kWhoAmI:
        return {
            S_OK,
            {ComValue::I4(caller.pid), ComValue::UI4(caller.uid), ComValue::Bool(caller.inProcess)},
            ""};
      case kAdd:
        return Add(in);
      case kBlock:
        gate->Enter();
        return {};
      case kLive:
        return {S_OK, {ComValue::I4(live)}, ""};
      case kThrow:
        throw std::runtime_error("thrown by the object");
      case kBig:
        return {S_OK, {ComValue::BStr(std::string(in.at(0).AsI4(), 'x'))}, ""};
      default:
        return {DISP_E_MEMBERNOTFOUND, {}, "Unknown name."};
    }
  }

 private:
  static ComReply Add(const std::vector<ComValue>& in) {
    if (in.size() != 2) return {DISP_E_BADPARAMCOUNT, {}, "Invalid number of parameters."};
    if (in[0].type() != VarType::VT_I4 || in[1].type() != VarType::VT_I4) {
      return {DISP_E_TYPEMISMATCH, {}, "Type mismatch."};
    }
    return {S_OK, {ComValue::I4(in[0].AsI4() + in[1].AsI4())}, ""};
  }
};

inline CLSID TestClass() {
  CLSID clsid;
  StringToGUID("{5D0C1E7A-2B44-4E1A-9F3C-7A61B2C4D8E0}", clsid);
  return clsid;
}

inline ComClassFactory TestFactory() {
  return [] { return std::make_shared<TestObject>(); };
}

// Fresh registry hives and run folder per test, with the test class registered.
class ComTest : public RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    setenv("KALVEX_RUN_DIR", (root_ / "run").c_str(), 1);
    RegisterLocalServer(TestClass(), "kalvextest.TestObject", "Test object", "/usr/bin/testsrv");
  }

  uint32_t Serve() {
    uint32_t cookie = 0;
    EXPECT_EQ(CoRegisterClassObject(TestClass(), TestFactory(), &cookie), S_OK);
    return cookie;
  }
};

// Polls until `done` holds; false only after a minute, which no healthy run comes near.
inline bool Eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 60000; ++i) {
    if (done()) return true;
    usleep(1000);
  }
  return done();
}

}  // namespace kalvex
