/*
 * Runs the test class's server in a forked child and drives it from a client in this process:
 * value round trips, failure HRESULTs and texts, caller credentials, per-client object lifetimes,
 * and disconnection on revoke or kill. ChildServer syncs through Signals: its constructor returns
 * once the child has registered, and Stop lets the child revoke and returns its exit status. That
 * status is nonzero if registering or revoking failed or objects stayed alive.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "platform/com/com.h"
#include "tests/platform/com/com_test_support.h"

namespace kalvex {
namespace {

using ComAcrossProcesses = ComTest;

// A forked server process: serves the test class until told to stop, then
// revokes it and reports whether every server object was released.
class ChildServer {
 public:
  // The child's exit codes 2, 3 and 4 tell which step failed: registering, revoking, or objects
  // left alive.
  explicit ChildServer(bool signalBlockedCalls = false) {
    pid_ = Fork([this, signalBlockedCalls] {
      Gate gate;
      // Lets the parent learn when a call has entered the gate, so a kill can land mid-call.
      if (signalBlockedCalls) gate.onEnter = [this] { blocked_.Send(); };
      TestObject::gate = &gate;
      uint32_t cookie = 0;
      if (CoRegisterClassObject(TestClass(), TestFactory(), &cookie) != S_OK) return 2;
      ready_.Send();
      stop_.Wait();
      if (CoRevokeClassObject(cookie) != S_OK) return 3;
      return TestObject::live == 0 ? 0 : 4;
    });
    ready_.Wait();
  }

  pid_t pid() const { return pid_; }
  void WaitBlockedCall() { blocked_.Wait(); }
  int Stop() {
    stop_.Send();
    return ExitStatus(pid_);
  }

 private:
  Signal ready_, stop_, blocked_;
  pid_t pid_;
};

std::unique_ptr<ComClient> Create() {
  std::unique_ptr<ComClient> client;
  EXPECT_EQ(CoCreateInstance(TestClass(), client), S_OK);
  return client;
}

// The server's count of live TestObjects, taken from the first output value.
int32_t LiveObjects(ComClient& client) { return client.Invoke(kLive, {}).out.at(0).AsI4(); }

TEST_F(ComAcrossProcesses, EveryTypeTravelsBothWays) {
  ChildServer server;
  std::unique_ptr<ComClient> client = Create();
  ASSERT_NE(client, nullptr);
  std::vector<ComValue> values = {
      ComValue::I4(-42),
      ComValue::UI4(0xFFFFFFFE),
      ComValue::I8(-(1LL << 62)),
      ComValue::R8(0.1),
      ComValue::Bool(true),
      ComValue::Bool(false),
      ComValue::BStr(""),
      ComValue::BStr("Größe \xE2\x84\x83 \xF0\x9F\x92\xBE"),
      ComValue(),
  };
  ComReply reply = client->Invoke(kEcho, values);
  EXPECT_EQ(reply.hr, S_OK);
  EXPECT_EQ(reply.out, values);
  EXPECT_EQ(client->Invoke(kAdd, {ComValue::I4(40), ComValue::I4(2)}).out,
            std::vector{ComValue::I4(42)});
  client.reset();
  EXPECT_EQ(server.Stop(), 0);
}

TEST_F(ComAcrossProcesses, FailuresCarryTheirHresultAndText) {
  ChildServer server;
  std::unique_ptr<ComClient> client = Create();
  ASSERT_NE(client, nullptr);
  struct Case {
    DISPID dispid;
    std::vector<ComValue> in;
    HRESULT hr;
    std::string text;
  } cases[] = {
      {kFail, {ComValue::BStr("Zoë")}, E_ACCESSDENIED, "Access denied for Zoë"},
      {kThrow, {}, E_UNEXPECTED, "thrown by the object"},
      {99, {}, DISP_E_MEMBERNOTFOUND, "Unknown name."},
      {kAdd, {ComValue::I4(1)}, DISP_E_BADPARAMCOUNT, "Invalid number of parameters."},
      {kAdd, {ComValue::I4(1), ComValue::I8(2)}, DISP_E_TYPEMISMATCH, "Type mismatch."},
      {kBig, {ComValue::I4(1 << 20)}, E_UNEXPECTED, "The message exceeds the maximum message size"},
      {kEcho,
       {ComValue::BStr(std::string(1 << 20, 'x'))},
       E_INVALIDARG,
       "The message exceeds the maximum message size"},
  };
  // Every failure must bring its HRESULT and text with no output values. An oversized result
  // yields E_UNEXPECTED, while an oversized argument yields E_INVALIDARG.
  for (const Case& c : cases) {
    ComReply reply = client->Invoke(c.dispid, c.in);
    EXPECT_EQ(reply.hr, c.hr) << c.text;
    EXPECT_EQ(reply.errorText, c.text);
    EXPECT_TRUE(reply.out.empty()) << c.text;
  }
  // The connection outlives every failure.
  EXPECT_EQ(client->Invoke(kEcho, {ComValue::I4(1)}).hr, S_OK);
  // 400,000 bytes is still under the message size limit.
  EXPECT_EQ(client->Invoke(kBig, {ComValue::I4(400000)}).out.at(0).AsBStr().size(), 400000u);
  client.reset();
  EXPECT_EQ(server.Stop(), 0);
}

TEST_F(ComAcrossProcesses, ServerSeesTheClientsCredentials) {
  ChildServer server;
  std::unique_ptr<ComClient> client = Create();
  ASSERT_NE(client, nullptr);
  ComReply reply = client->Invoke(kWhoAmI, {});
  ASSERT_EQ(reply.out.size(), 3u);
  EXPECT_EQ(reply.out[0].AsI4(), getpid());
  EXPECT_EQ(reply.out[1].AsUI4(), getuid());
  // The third value is false for a caller in another process.
  EXPECT_FALSE(reply.out[2].AsBool());
  client.reset();
  EXPECT_EQ(server.Stop(), 0);
}

TEST_F(ComAcrossProcesses, EachClientHasItsOwnObjectUntilItReleasesIt) {
  ChildServer server;
  std::unique_ptr<ComClient> first = Create();
  std::unique_ptr<ComClient> second = Create();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(LiveObjects(*first), 2);
  second.reset();
  // A release reaches the server asynchronously, so the count is polled until it falls to one.
  EXPECT_TRUE(Eventually([&] { return LiveObjects(*first) == 1; }));
  first.reset();
  EXPECT_EQ(server.Stop(), 0) << "server objects left after the clients released them";
}

TEST_F(ComAcrossProcesses, RevokedOrKilledServerDisconnectsItsClients) {
  {
    ChildServer server;
    std::unique_ptr<ComClient> client = Create();
    ASSERT_NE(client, nullptr);
    // Stop revokes while the client is still connected, and a zero status means the revoke
    // released that client's object.
    EXPECT_EQ(server.Stop(), 0) << "revoke did not release the connected client's object";
    // Repeated calls after the revoke keep failing the same way.
    EXPECT_EQ(client->Invoke(kEcho, {}).hr, RPC_E_DISCONNECTED);
    EXPECT_EQ(client->Invoke(kEcho, {}).hr, RPC_E_DISCONNECTED);
  }
  ChildServer server(true);
  std::unique_ptr<ComClient> client = Create();
  ASSERT_NE(client, nullptr);
  // The kill waits until the kBlock call is inside the object, so the client's pending reply must
  // report the disconnect.
  std::thread killer([&] {
    server.WaitBlockedCall();
    kill(server.pid(), SIGKILL);
  });
  ComReply reply = client->Invoke(kBlock, {});
  killer.join();
  EXPECT_EQ(reply.hr, RPC_E_DISCONNECTED);
  EXPECT_FALSE(reply.errorText.empty());
  // ExitStatus is expected to report death by SIGKILL as 128 plus the signal.
  EXPECT_EQ(ExitStatus(server.pid()), 128 + SIGKILL);
  std::unique_ptr<ComClient> next;
  // With the server dead, creation fails as it does for a registered class that nothing serves.
  EXPECT_EQ(CoCreateInstance(TestClass(), next), CO_E_SERVER_EXEC_FAILURE);
}

}  // namespace
}  // namespace kalvex
