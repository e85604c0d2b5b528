// What one client may make the server hold: an unfinished frame has a deadline, the
// bytes of unfinished frames are capped per user and in all, and a connection that
// only waits for bytes holds no thread.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/com.h"
#include "platform/com/com_wire.h"
#include "tests/fork_support.h"
#include "tests/platform/com/com_raw_connection.h"
#include "tests/platform/com/com_test_support.h"

namespace kalvex {
namespace {

using ComLimits = ComTest;

// The limits of one test; the defaults come back when it ends.
class ScopedLimits {
 public:
  explicit ScopedLimits(ComConnectionLimits limits) { CoSetConnectionLimits(std::move(limits)); }
  ~ScopedLimits() { CoSetConnectionLimits({}); }
};

const std::string& Create() {
  static const std::string create = comwire::EncodeCreate(TestClass());
  return create;
}

// A connection whose creation succeeded.
std::unique_ptr<RawConnection> Created(const std::string& socket) {
  auto raw = std::make_unique<RawConnection>(socket);
  raw->Send(Create());
  std::optional<ComReply> created = raw->Reply();
  EXPECT_TRUE(created && created->hr == S_OK);
  return raw;
}

bool Echoes(RawConnection& raw, const ComValue& value) {
  raw.Send(comwire::EncodeCall(kEcho, {value}));
  std::optional<ComReply> reply = raw.Reply();
  return reply && reply->hr == S_OK && reply->out == std::vector{value};
}

size_t ThreadCount() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    ++count;
  return count;
}

TEST_F(ComLimits, AnUnfinishedFrameEndsItsConnectionAtItsDeadline) {
  ComConnectionLimits limits;
  limits.frameDeadline = std::chrono::milliseconds(200);
  ScopedLimits scoped(limits);
  const struct {
    const char* name;
    bool created;
    std::string bytes;
  } cases[] = {
      {"creation begun", false, Create().substr(0, 12)},
      {"header begun", true, comwire::EncodeCall(kEcho, {}).substr(0, 3)},
      {"payload begun", true, Header(2, 100) + std::string(10, '\0')},
  };
  uint32_t cookie = Serve();
  const std::string socket = RegisteredSocketPath(TestClass());
  std::unique_ptr<RawConnection> idle = Created(socket);
  for (const auto& c : cases) {
    auto raw = c.created ? Created(socket) : std::make_unique<RawConnection>(socket);
    raw->Send(c.bytes);
    EXPECT_TRUE(raw->ClosedByServer()) << c.name;
  }
  // A connection with no frame begun has no deadline.
  EXPECT_TRUE(Echoes(*idle, ComValue::I4(7)));
  idle.reset();
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
}

TEST_F(ComLimits, BytesOfUnfinishedFramesAreCapped) {
  // A call of about 50,000 bytes sent in two parts: 40,000 first, which fit the cap of
  // 68,000 once but not twice; the whole call fits beside the part of another that was read.
  constexpr size_t kCap = 68000;
  const std::string call = comwire::EncodeCall(kEcho, {ComValue::BStr(std::string(25000, 'a'))});
  const std::string first = call.substr(0, 40000), rest = call.substr(40000);
  const struct {
    const char* name;
    size_t perUser, total;
    bool privileged;
    bool secondWaits;
  } cases[] = {
      {"one user's bytes", kCap, 16 << 20, false, true},
      {"all users' bytes", 16 << 20, kCap, false, true},
      {"a privileged caller's bytes count against its own share only", 16 << 20, kCap, true, false},
      {"a privileged caller has a share of its own", kCap, 16 << 20, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ComConnectionLimits limits;
    limits.bufferedPerUser = c.perUser;
    limits.bufferedTotal = c.total;
    // Privileged callers hold ordinary seats while those last, as they mostly do.
    limits.privileged = [&c](const ComCaller&) { return c.privileged; };
    ScopedLimits scoped(limits);
    uint32_t cookie = Serve();
    const std::string socket = RegisteredSocketPath(TestClass());
    std::unique_ptr<RawConnection> one = Created(socket), two = Created(socket);
    std::unique_ptr<RawConnection> other = Created(socket);
    one->Send(first);
    ASSERT_TRUE(Eventually([&] { return one->Unread() == 0; }));
    two->Send(first);
    // A small call is answered beside it; several threads serve, so only bytes that
    // may be read are sure to be read by then.
    EXPECT_TRUE(Echoes(*other, ComValue::I4(1)));
    if (c.secondWaits)
      EXPECT_GT(two->Unread(), 0);
    else
      EXPECT_TRUE(Eventually([&] { return two->Unread() == 0; }));
    // Answered frames give their bytes back, and the waiting bytes are read.
    one->Send(rest);
    std::optional<ComReply> echoed = one->Reply();
    EXPECT_TRUE(echoed && echoed->hr == S_OK);
    two->Send(rest);
    echoed = two->Reply();
    EXPECT_TRUE(echoed && echoed->hr == S_OK);
    one.reset(), two.reset(), other.reset();
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
  }
}

TEST_F(ComLimits, OrdinaryCallersFillingAllTheBytesLeavePrivilegedCallersAnswered) {
  // An ordinary client process holds 40,000 bytes of the 68,000 of all callers; the
  // privileged test process's 40,000 would not fit beside them were they counted.
  const std::string call = comwire::EncodeCall(kEcho, {ComValue::BStr(std::string(25000, 'a'))});
  const std::string first = call.substr(0, 40000), rest = call.substr(40000);
  ComConnectionLimits limits;
  limits.bufferedTotal = 68000;
  limits.privileged = [me = getpid()](const ComCaller& caller) { return caller.pid == me; };
  ScopedLimits scoped(limits);
  const std::string socket = RegisteredSocketPath(TestClass());
  Signal go, filled, done;
  const pid_t ordinary = Fork([&] {
    go.Wait();
    std::unique_ptr<RawConnection> raw = Created(socket);
    raw->Send(first);
    if (!Eventually([&] { return raw->Unread() == 0; })) return 1;
    filled.Send();
    done.Wait();
    return 0;
  });
  uint32_t cookie = Serve();
  go.Send();
  ASSERT_TRUE(filled.Wait());
  std::unique_ptr<RawConnection> mine = Created(socket), other = Created(socket);
  mine->Send(first);
  EXPECT_TRUE(Eventually([&] { return mine->Unread() == 0; }));
  EXPECT_TRUE(Echoes(*other, ComValue::I4(1)));
  mine->Send(rest);
  std::optional<ComReply> echoed = mine->Reply();
  EXPECT_TRUE(echoed && echoed->hr == S_OK);
  done.Send();
  EXPECT_EQ(ExitStatus(ordinary), 0);
  mine.reset(), other.reset();
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
}

TEST_F(ComLimits, AClientWaitingForRoomThatLeavesFreesItsSeat) {
  ComConnectionLimits limits;
  limits.perUser = 3;
  limits.bufferedPerUser = 68000;
  limits.frameDeadline = std::chrono::minutes(10);
  ScopedLimits scoped(limits);
  uint32_t cookie = Serve();
  const std::string socket = RegisteredSocketPath(TestClass());
  const std::string part = Header(2, 50000) + std::string(40000, 'x');
  std::unique_ptr<RawConnection> one = Created(socket), two = Created(socket);
  std::unique_ptr<RawConnection> other = Created(socket);
  one->Send(part);
  ASSERT_TRUE(Eventually([&] { return one->Unread() == 0; }));
  two->Send(part);
  EXPECT_TRUE(Echoes(*other, ComValue::I4(1)));  // the second waits for room, or is about to
  two.reset();
  EXPECT_TRUE(Eventually([&] {
    RawConnection next(socket);
    next.Send(Create());
    std::optional<ComReply> created = next.Reply();
    return created && created->hr == S_OK;
  }));
  one.reset(), other.reset();
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
}

// Calls sent without waiting for their replies, in pieces of every size: each is
// answered, in order, whatever part of which frame a read brings.
TEST_F(ComLimits, CallsSentTogetherAreEachAnsweredInOrder) {
  uint32_t cookie = Serve();
  const std::string socket = RegisteredSocketPath(TestClass());
  const std::vector<ComValue> values = {ComValue::I4(1), ComValue::BStr(std::string(5000, 'l')),
                                        ComValue::I4(3), ComValue::BStr("four")};
  std::string calls;
  for (const ComValue& value : values) calls += comwire::EncodeCall(kEcho, {value});
  for (size_t piece : {size_t{1}, size_t{7}, size_t{1000}, calls.size()}) {
    std::unique_ptr<RawConnection> raw = Created(socket);
    for (size_t at = 0; at < calls.size(); at += piece) raw->Send(calls.substr(at, piece));
    for (const ComValue& value : values) {
      std::optional<ComReply> reply = raw->Reply();
      ASSERT_TRUE(reply) << "pieces of " << piece;
      EXPECT_EQ(reply->out, std::vector{value}) << "pieces of " << piece;
    }
  }
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
}

// Bytes and the close that follows them often come to the server as one event; the
// connection must end then, not at its frame's deadline.
TEST_F(ComLimits, AClientThatClosesMidFrameIsEndedAtOnce) {
  ComConnectionLimits limits;
  limits.frameDeadline = std::chrono::minutes(10);
  ScopedLimits scoped(limits);
  uint32_t cookie = Serve();
  const std::string socket = RegisteredSocketPath(TestClass());
  const struct {
    const char* name;
    bool created;  // sent after a successful creation
    std::string bytes;
  } cases[] = {
      {"part of a creation", false, Create().substr(0, 12)},
      {"part of a header", true, Header(2, 20).substr(0, 5)},
      {"part of a payload", true, Header(2, 20) + std::string(10, '\0')},
      {"a whole call and part of the next", true,
       comwire::EncodeCall(kEcho, {}) + Header(2, 20).substr(0, 5)},
  };
  for (const auto& c : cases) {
    for (int i = 0; i < 20; ++i) {
      std::unique_ptr<RawConnection> raw =
          c.created ? Created(socket) : std::make_unique<RawConnection>(socket);
      raw->Send(c.bytes);
      raw->EndWriting();
      EXPECT_TRUE(raw->ClosedByServer()) << c.name;
    }
  }
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
}

TEST_F(ComLimits, ConnectionsWaitingForBytesHoldNoThread) {
  uint32_t cookie = Serve();
  const std::string socket = RegisteredSocketPath(TestClass());
  const size_t before = ThreadCount();
  std::vector<std::unique_ptr<RawConnection>> waiting;
  for (int i = 0; i < 100; ++i) waiting.push_back(Created(socket));
  for (int i = 0; i < 100; ++i) {
    waiting.push_back(Created(socket));
    waiting.back()->Send(Header(2, 100) + "x");
  }
  for (int i = 0; i < 100; ++i) {
    waiting.push_back(std::make_unique<RawConnection>(socket));
    waiting.back()->Send(Create().substr(0, 1));
  }
  std::unique_ptr<RawConnection> caller = Created(socket);
  EXPECT_TRUE(Echoes(*caller, ComValue::BStr("answered")));
  EXPECT_LT(ThreadCount(), before + 16);
  waiting.clear();
  caller.reset();
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
}

}  // namespace
}  // namespace kalvex
