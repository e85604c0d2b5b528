/*
 * Drives the COM server through heavy and hostile use: a thousand objects from forked processes,
 * clients killed during a call, revocation while a call is running, malformed frames on raw
 * sockets and connection limits. It also tests the frame reader directly. Client work runs in
 * children that ClientProcesses forks before Serve registers the class. Each child starts only
 * after Go, so it connects to a live server. TestObject::live counts server objects. Gate holds a
 * kBlock call inside the server until the test opens it, so a test can act while that call is
 * known to be in flight.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <filesystem>
#include <future>
#include <random>
#include <thread>

#include "platform/com/com.h"
#include "platform/com/com_socket.h"
#include "platform/com/com_wire.h"
#include "tests/platform/com/com_raw_connection.h"
#include "tests/platform/com/com_test_support.h"

namespace kalvex {
namespace {

using ComRobustness = ComTest;

// Client processes forked before the server starts, each waiting for the go.
class ClientProcesses {
 public:
  // Forks count children. Each blocks on go_ until Go and then exits with work()'s return value.
  // The tests use 0 for success and other numbers to name the step that failed.
  ClientProcesses(int count, const std::function<int()>& work) {
    for (int i = 0; i < count; ++i) {
      pids_.push_back(Fork([this, work] {
        go_.Wait();
        return work();
      }));
    }
  }
  // Sends go_ once per child, so each child passes its single Wait. Call it only after Serve.
  void Go() {
    for (size_t i = 0; i < pids_.size(); ++i) go_.Send();
  }
  const std::vector<pid_t>& pids() const { return pids_; }
  // Statuses come back in fork order. The kill test expects a child ended by a signal to show as
  // 128 plus that signal.
  std::vector<int> ExitStatuses() {
    std::vector<int> statuses;
    for (pid_t pid : pids_) statuses.push_back(ExitStatus(pid));
    return statuses;
  }

 private:
  Signal go_;
  std::vector<pid_t> pids_;
};

// Four processes hold 250 objects each, so the server must keep 4 * 250 = 1000 TestObjects alive
// at once. ready and release make every child hold its objects until the parent has counted them.
TEST_F(ComRobustness, ThousandClientObjectsFromSeveralProcesses) {
  constexpr int kProcesses = 4, kPerProcess = 250;
  Signal ready, release;
  ClientProcesses clients(kProcesses, [&] {
    std::vector<std::unique_ptr<ComClient>> objects(kPerProcess);
    for (int i = 0; i < kPerProcess; ++i) {
      // Exit codes 1, 2 and 3 name the failing step: creation, the echo before the count, or the
      // add after it.
      if (CoCreateInstance(TestClass(), objects[i]) != S_OK) return 1;
      if (objects[i]->Invoke(kEcho, {ComValue::I4(i)}).out != std::vector{ComValue::I4(i)})
        return 2;
    }
    ready.Send();
    release.Wait();
    for (int i = 0; i < kPerProcess; ++i) {
      // Adding the child's own pid makes each reply depend on its caller. For example, i = 7 in
      // pid 4242 must come back as 4249, so replies crossed between processes would not match.
      ComReply sum = objects[i]->Invoke(kAdd, {ComValue::I4(i), ComValue::I4(getpid())});
      if (sum.out != std::vector{ComValue::I4(i + getpid())}) return 3;
    }
    return 0;
  });
  uint32_t cookie = Serve();
  clients.Go();
  // One ready arrives per child, so after four of them every object exists.
  for (int i = 0; i < kProcesses; ++i) ready.Wait();
  EXPECT_EQ(TestObject::live, kProcesses * kPerProcess);
  for (int i = 0; i < kProcesses; ++i) release.Send();
  EXPECT_EQ(clients.ExitStatuses(), std::vector<int>(kProcesses, 0));
  // A child's objects are released only once its connections close, so the count is polled rather
  // than read once.
  EXPECT_TRUE(Eventually([] { return TestObject::live == 0; }));
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
}

// SIGKILL ends the victim's process while its kBlock call is held in the server. The server must
// still finish that call, release the victim's object and keep serving the bystander.
TEST_F(ComRobustness, ClientKilledMidCallReleasesItsObject) {
  Gate gate;
  TestObject::gate = &gate;
  ClientProcesses victim(1, [] {
    std::unique_ptr<ComClient> client;
    if (CoCreateInstance(TestClass(), client) != S_OK) return 1;
    // This call does not return while the gate is shut. Exit code 2 would mean it came back before
    // the kill.
    client->Invoke(kBlock, {});
    return 2;
  });
  uint32_t cookie = Serve();
  std::unique_ptr<ComClient> bystander;
  ASSERT_EQ(CoCreateInstance(TestClass(), bystander), S_OK);
  victim.Go();
  // One entry proves the victim's call is inside the server before the kill.
  gate.WaitEntered(1);
  kill(victim.pids()[0], SIGKILL);
  EXPECT_EQ(victim.ExitStatuses(), std::vector{128 + SIGKILL});
  // Opening the gate lets the serving thread return from the dead client's call. Only then can
  // that object go, leaving the bystander's as the single live object.
  gate.Open();
  EXPECT_TRUE(Eventually([] { return TestObject::live == 1; }));
  EXPECT_EQ(bystander->Invoke(kEcho, {ComValue::I4(5)}).out, std::vector{ComValue::I4(5)});
  bystander.reset();
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
  EXPECT_EQ(TestObject::live, 0);
}

// The child's kBlock call is in flight when another thread revokes the class. The revoke must
// remove the socket, let that call answer S_OK, then disconnect both of the child's objects, the
// busy one and the idle one.
TEST_F(ComRobustness, RevokeLetsTheCallInFlightAnswerAndReleasesEveryObject) {
  Gate gate;
  TestObject::gate = &gate;
  ClientProcesses caller(1, [] {
    std::unique_ptr<ComClient> client, idle;
    if (CoCreateInstance(TestClass(), client) != S_OK) return 1;
    if (CoCreateInstance(TestClass(), idle) != S_OK) return 1;
    if (client->Invoke(kBlock, {}).hr != S_OK) return 2;
    if (client->Invoke(kEcho, {}).hr != RPC_E_DISCONNECTED) return 3;
    return idle->Invoke(kEcho, {}).hr == RPC_E_DISCONNECTED ? 0 : 4;
  });
  uint32_t cookie = Serve();
  const std::string socket = RegisteredSocketPath(TestClass());
  caller.Go();
  gate.WaitEntered(1);
  // Revoke runs on its own thread because it waits for the blocked call. live being 0 right after
  // the join shows it has also released both objects.
  std::thread revoker([cookie] { EXPECT_EQ(CoRevokeClassObject(cookie), S_OK); });
  // The registered socket file is removed while the held call has not yet finished.
  EXPECT_TRUE(Eventually([&] { return !std::filesystem::exists(socket); }));
  gate.Open();
  revoker.join();
  EXPECT_EQ(TestObject::live, 0);
  EXPECT_EQ(caller.ExitStatuses(), std::vector{0});
}

// An object that tells its destruction, in the order the objects were made.
class WatchedObject : public IComObject {
 public:
  // The factory in the test below passes indices counting up from 0, so index 0 is the first
  // object made.
  WatchedObject(int index, std::function<void(int)> destroyed)
      : index_(index), destroyed_(std::move(destroyed)) {}
  ~WatchedObject() override { destroyed_(index_); }
  ComReply Invoke(DISPID, const std::vector<ComValue>& in, const ComCaller&) override {
    return {S_OK, in, ""};
  }

 private:
  const int index_;
  const std::function<void(int)> destroyed_;
};

TEST_F(ComRobustness, RevokeEndsAConnectionThatItsCallEndsOnceAndWaitsForIt) {
  // A bad call ends the first connection on its serving thread, whose release of the
  // object then waits at a gate; meanwhile a revoke ends the idle second connection
  // (the older one first). Had the revoke taken the ending connection as its own too,
  // its client would see it closed while the object still lives, and the revoke would
  // not wait for the release.
  Gate gate;
  std::promise<bool> closedBeforeReleased;
  std::unique_ptr<RawConnection> ending;
  std::atomic<int> made{0}, released{0};
  // Object 0, whose connection the bad call ends, blocks its release at the gate. Object 1,
  // released by the revoke, records through HasInput whether the ending connection already showed
  // the server's close.
  auto destroyed = [&](int index) {
    if (index == 0) gate.Enter();
    if (index == 1) closedBeforeReleased.set_value(ending->HasInput());
    ++released;
  };
  uint32_t cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(
                TestClass(),
                [&] { return std::make_shared<WatchedObject>(made++, destroyed); }, &cookie),
            S_OK);
  const std::string socket = RegisteredSocketPath(TestClass());
  const std::string create = comwire::EncodeCreate(TestClass());
  // ending must be set before any object exists, because destroyed reads it.
  ending = std::make_unique<RawConnection>(socket);
  RawConnection idle(socket);
  for (RawConnection* raw : {ending.get(), &idle}) {
    raw->Send(create);
    std::optional<ComReply> created = raw->Reply();
    ASSERT_TRUE(created && created->hr == S_OK);
  }
  // The call carries value type 99, which the server refuses, ending this connection on its own
  // serving thread.
  ending->Send(CallWith({1, 0, 0, 0, 99}));  // an unknown value type
  // At this point the bad call's connection has ended, and its object's release is waiting at the
  // gate.
  gate.WaitEntered(1);
  std::thread revoker([&] {
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    // Both releases, including the one held at the gate, are done when revoke returns. So revoke
    // waited for the connection it did not end itself.
    EXPECT_EQ(released, 2);
  });
  // This is read while the gate is still shut. false means the ending connection was not shown
  // closed while object 0 was alive.
  EXPECT_FALSE(closedBeforeReleased.get_future().get());
  gate.Open();
  revoker.join();
  EXPECT_TRUE(ending->ClosedByServer());
  EXPECT_TRUE(idle.ClosedByServer());
}

// The fixed seed 7 gives the same 64 pseudo-random bytes on every run, so a failure repeats.
std::string Garbage() {
  std::mt19937 random(7);
  std::string bytes(64, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// Each malformed input goes over its own raw connection. The server must close that connection
// while the good client keeps answering, and must release the object of every raw connection that
// did create one.
TEST_F(ComRobustness, BadFramesEndOnlyTheirOwnConnection) {
  CLSID other;
  StringToGUID("{00000000-0000-0000-0000-000000000001}", other);
  const std::string create = comwire::EncodeCreate(TestClass());
  struct Case {
    const char* name;
    bool created;  // sent after a successful creation
    std::string bytes;
    // After a cut-short frame, the client ends its writing so the server meets the end mid-frame
    // rather than waiting for the rest.
    bool endWriting = false;
  } cases[] = {
      {"garbage instead of a creation", false, "hello, server\n"},
      {"call before the creation", false, comwire::EncodeCall(kEcho, {})},
      {"truncated creation", false, create.substr(0, 12), true},
      {"unknown version", true, Header(2, 0, 2)},
      {"oversized length", true, Header(2, comwire::kMaxPayload + 1)},
      {"unknown frame kind", true, Header(9, 0)},
      {"second creation", true, create},
      {"reply sent by the client", true, comwire::EncodeReply({})},
      {"unknown value type", true, CallWith({1, 0, 0, 0, 99})},
      {"boolean neither -1 nor 0", true, CallWith({1, 0, 0, 0, 11, 2, 0})},
      {"text longer than the frame", true, CallWith({1, 0, 0, 0, 8, 9, 0, 0, 0, 'a', 0})},
      {"count longer than the frame", true, CallWith({7, 0, 0, 0, 3, 1, 0, 0, 0})},
      {"truncated header", true, Header(2, 0).substr(0, 5), true},
      {"truncated payload", true, Header(2, 20) + std::string(10, '\0'), true},
      {"garbage after the creation", true, Garbage()},
  };
  uint32_t cookie = Serve();
  const std::string socket = RegisteredSocketPath(TestClass());
  std::unique_ptr<ComClient> good;
  ASSERT_EQ(CoCreateInstance(TestClass(), good), S_OK);
  for (const Case& c : cases) {
    RawConnection raw(socket);
    if (c.created) {
      raw.Send(create);
      std::optional<ComReply> created = raw.Reply();
      ASSERT_TRUE(created && created->hr == S_OK) << c.name;
    }
    raw.Send(c.bytes);
    if (c.endWriting) raw.EndWriting();
    EXPECT_TRUE(raw.ClosedByServer()) << c.name;
    // Echoing the case name after each bad connection shows the server still serves its other
    // clients.
    EXPECT_EQ(good->Invoke(kEcho, {ComValue::BStr(c.name)}).out,
              std::vector{ComValue::BStr(c.name)});
  }
  // Only good's object remains once the raw connections' objects are released.
  EXPECT_TRUE(Eventually([] { return TestObject::live == 1; }));
  // A creation that names a class other than the served one gets a REGDB_E_CLASSNOTREG reply, and
  // then the server closes the connection.
  RawConnection wrongClass(socket);
  wrongClass.Send(comwire::EncodeCreate(other));
  std::optional<ComReply> refused = wrongClass.Reply();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->hr, REGDB_E_CLASSNOTREG);
  EXPECT_TRUE(wrongClass.ClosedByServer());
  good.reset();
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
}

// The limits of one test; the defaults come back when it ends.
class ScopedConnectionLimits {
 public:
  // privileged compares the caller's pid with the pid captured here. So only this test process is
  // privileged, and its forked children are ordinary callers.
  ScopedConnectionLimits(size_t perUser, size_t total, size_t reserved) {
    ComConnectionLimits limits;
    limits.perUser = perUser;
    limits.total = total;
    limits.reserved = reserved;
    limits.privileged = [me = getpid()](const ComCaller& caller) { return caller.pid == me; };
    CoSetConnectionLimits(std::move(limits));
  }
  // Empty limits restore the defaults for later tests.
  ~ScopedConnectionLimits() { CoSetConnectionLimits({}); }
};

// Makes objects until one is refused; the number made, or -1 when the refusal is
// not the server's "too busy" answer.
int CreateUntilRefused(std::vector<std::unique_ptr<ComClient>>& objects, int most) {
  // One creation per connection means the count returned is the number of connections accepted. A
  // refusal must come as RPC_S_SERVER_TOO_BUSY, and each accepted object must also answer a call,
  // or the result is -1.
  for (int i = 0; i < most; ++i) {
    std::unique_ptr<ComClient> client;
    const HRESULT hr = CoCreateInstance(TestClass(), client);
    if (hr == RPC_S_SERVER_TOO_BUSY) return i;
    if (hr != S_OK || client->Invoke(kEcho, {}).hr != S_OK) return -1;
    objects.push_back(std::move(client));
  }
  // Returning most means no refusal was met.
  return most;
}

// In each case the expected counts add up to total plus reserved: 3 + 99 = 100 + 2, and 2 + 3 = 2
// + 3. The ordinary counts equal min(perUser, total), while the privileged parent, run by the same
// user, is not held to perUser.
TEST_F(ComRobustness, ConnectionsBeyondTheLimitsAreRefusedAtOnceWhilePrivilegedCallersAreServed) {
  const struct {
    const char* name;
    size_t perUser, total, reserved;
    int ordinaryMade, privilegedMade;
  } cases[] = {
      {"one user floods", 3, 100, 2, 3, 99},
      {"every ordinary seat taken", 100, 2, 3, 2, 3},
  };
  for (const auto& c : cases) {
    ScopedConnectionLimits limits(c.perUser, c.total, c.reserved);
    Signal flooded, done;
    ClientProcesses flooder(1, [&] {
      std::vector<std::unique_ptr<ComClient>> objects;
      // Exit codes 1, 2 and 3 mark a wrong flooded count, the freed seat not coming back, and a
      // seat granted beyond the limit.
      if (CreateUntilRefused(objects, 1000) != c.ordinaryMade) return 1;
      objects.pop_back();  // the seat is free again once the server has seen the close
      // Closing one object frees its seat only after the server sees the close, so one more
      // creation is retried until it works.
      if (!Eventually([&] { return CreateUntilRefused(objects, 1) == 1; })) return 2;
      // With the freed seat taken again, the very next creation must be refused.
      if (CreateUntilRefused(objects, 1000) != 0) return 3;
      flooded.Send();
      done.Wait();
      return 0;
    });
    uint32_t cookie = Serve();
    flooder.Go();
    flooded.Wait();
    std::vector<std::unique_ptr<ComClient>> mine;
    // The parent, privileged by its pid, still gets seats while the flooder holds every ordinary
    // one.
    EXPECT_EQ(CreateUntilRefused(mine, 1000), c.privilegedMade) << c.name;
    mine.clear();
    done.Send();
    EXPECT_EQ(flooder.ExitStatuses(), std::vector{0}) << c.name;
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
  }
}

// A header announces kMaxPayload bytes, but only 16 follow. The read must fail as truncated
// without reserving the announced size, so the payload's capacity stays below an eighth of it.
TEST(ComSocket, FrameRoomGrowsAsItsBytesArrive) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  comwire::SendAll(fds[0], Header(2, comwire::kMaxPayload) + "only a few bytes");
  // Shutting the write side gives the reader end of input instead of a wait.
  shutdown(fds[0], SHUT_WR);
  comwire::FrameHeader header;
  std::string payload, error;
  EXPECT_EQ(comwire::ReadFrame(fds[1], header, payload, error), comwire::FrameRead::kBad);
  EXPECT_EQ(error, "Truncated frame");
  EXPECT_LT(payload.capacity(), comwire::kMaxPayload / 8);
  close(fds[0]);
  close(fds[1]);
}

// Frames sent together, the second larger than one read ahead: each comes whole and in
// order; without reading ahead the socket still holds what follows the first frame.
TEST(ComSocket, FramesReadTogetherComeWholeAndInOrder) {
  const std::string first = comwire::EncodeReply({S_OK, {ComValue::I4(7)}, ""});
  const std::string second = comwire::EncodeReply({E_FAIL, {}, std::string(6000, 'x')});
  // The 6000-character text makes the second frame span more than one read ahead. Both reader
  // modes must still return it whole.
  for (bool readAhead : {true, false}) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    comwire::SendAll(fds[0], first + second);
    comwire::FrameReader reader(fds[1], readAhead);
    comwire::FrameHeader header;
    std::string payload, error;
    ASSERT_EQ(reader.Next(header, payload, error), comwire::FrameRead::kFrame) << error;
    // Re-encoding the header and appending the payload must rebuild the exact bytes that were
    // sent.
    EXPECT_EQ(comwire::EncodeHeader(header.kind, header.length) + payload, first);
    if (!readAhead) {
      char next[1];
      // Peeking without consuming shows the reader took exactly the first frame's bytes.
      EXPECT_EQ(recv(fds[1], next, 1, MSG_PEEK), 1);
      EXPECT_EQ(next[0], second[0]);
    }
    ASSERT_EQ(reader.Next(header, payload, error), comwire::FrameRead::kFrame) << error;
    EXPECT_EQ(comwire::EncodeHeader(header.kind, header.length) + payload, second);
    close(fds[0]);
    // Once the writer closes, the reader reports kClosed.
    EXPECT_EQ(reader.Next(header, payload, error), comwire::FrameRead::kClosed);
    close(fds[1]);
  }
}

}  // namespace
}  // namespace kalvex
