/*
 * Tests how the test class is recorded in the registry and found through it. The ComTest fixture
 * starts each test with the class registered and supplies root_ and Serve. Areas covered: the
 * class, ProgID and LocalServer32 keys, unregistering, creation failures, reaching the server by
 * ProgID when the hive is unreadable, the socket's mode and removal, stale and second servers,
 * systemd's socket, and in-process creation.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/com/com.h"
#include "platform/com/com_socket.h"
#include "platform/registry/registry.h"
#include "tests/platform/com/com_test_support.h"

namespace kalvex {
namespace {

using ComRegistration = ComTest;

// An unopenable key yields the marker "<no key>", which matches no expected value.
std::string Default(const std::string& key, const std::string& name = "") {
  TRegistry reg(HKEY_CLASSES_ROOT);
  if (!reg.OpenKeyReadOnly(key)) return "<no key>";
  return reg.ReadString(name);
}

// The mask keeps the setuid, setgid and sticky bits with the permissions; a failed stat gives 0,
// so a missing file fails every mode check.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST_F(ComRegistration, WritesClassProgIdAndServerKeys) {
  const std::string key = "\\CLSID\\" + GUIDToString(TestClass());
  // The registered socket lies under root_/run, named after the ProgID with ".sock".
  const std::string socket = (root_ / "run" / "kalvextest.TestObject.sock").string();
  EXPECT_EQ(Default(key), "Test object");
  EXPECT_EQ(Default(key + "\\LocalServer32"), "/usr/bin/testsrv");
  EXPECT_EQ(Default(key + "\\LocalServer32", "UnixSocket"), socket);
  EXPECT_EQ(Default(key + "\\ProgID"), "kalvextest.TestObject");
  EXPECT_EQ(Default("\\kalvextest.TestObject"), "Test object");
  EXPECT_EQ(Default("\\kalvextest.TestObject\\Clsid"), GUIDToString(TestClass()));
  TRegistry machine(HKEY_LOCAL_MACHINE);
  EXPECT_TRUE(machine.KeyExists("\\Software\\Classes" + key + "\\LocalServer32"));
  EXPECT_EQ(RegisteredSocketPath(TestClass()), socket);

  UnregisterLocalServer(TestClass(), "kalvextest.TestObject");
  TRegistry reg(HKEY_CLASSES_ROOT);
  EXPECT_FALSE(reg.KeyExists(key));
  EXPECT_FALSE(reg.KeyExists("\\kalvextest.TestObject"));
  // Once the class is unregistered, the lookup gives an empty path rather than a derived one.
  EXPECT_EQ(RegisteredSocketPath(TestClass()), "");
}

TEST_F(ComRegistration, SocketPathDefaultsFromTheProgIdWhenTheValueIsMissing) {
  TRegistry reg(HKEY_CLASSES_ROOT);
  ASSERT_TRUE(reg.OpenKey("\\CLSID\\" + GUIDToString(TestClass()) + "\\LocalServer32", false));
  // Without the UnixSocket value, the path is built from KALVEX_RUN_DIR and the ProgID, here
  // /elsewhere/kalvextest.TestObject.sock.
  ASSERT_TRUE(reg.DeleteValue("UnixSocket"));
  setenv("KALVEX_RUN_DIR", "/elsewhere", 1);
  EXPECT_EQ(RegisteredSocketPath(TestClass()), "/elsewhere/kalvextest.TestObject.sock");
}

TEST_F(ComRegistration, CreationFailsLikeComWithoutClassOrServer) {
  std::unique_ptr<ComClient> client;
  // Registered but not served: out-of-process creation fails and leaves client null. In-process
  // creation needs a class object registered in this process and reports REGDB_E_CLASSNOTREG.
  EXPECT_EQ(CoCreateInstance(TestClass(), client), CO_E_SERVER_EXEC_FAILURE);
  EXPECT_EQ(client, nullptr);
  std::shared_ptr<IComObject> object;
  EXPECT_EQ(CoCreateInProcess(TestClass(), object), REGDB_E_CLASSNOTREG);

  UnregisterLocalServer(TestClass(), "kalvextest.TestObject");
  // Only after the keys are removed does out-of-process creation report the class as not
  // registered.
  EXPECT_EQ(CoCreateInstance(TestClass(), client), REGDB_E_CLASSNOTREG);
}

// An ordinary user may not read the system hive (it holds secrets): a client that
// knows the ProgID finds the server at its default place, and a missing server
// still fails as one that does not answer.
TEST_F(ComRegistration, UserWhoCannotReadTheHiveReachesTheServerByProgId) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  std::filesystem::permissions(root_, std::filesystem::perms(0711));  // enter, not list
  const struct {
    bool serving;
    const char* progId;
    HRESULT expected;
  } cases[] = {
      {true, "kalvextest.TestObject", S_OK},
      {false, "kalvextest.TestObject", CO_E_SERVER_EXEC_FAILURE},
      {true, "", REGDB_E_CLASSNOTREG},
  };
  // A served class reached by ProgID succeeds; an unserved one fails as a server that does not
  // answer; without a ProgID there is nothing to locate.
  for (const auto& c : cases) {
    const uint32_t cookie = c.serving ? Serve() : 0;
    pid_t child = Fork([&] {
      // Exit codes: 90 when switching user fails, 1 for an unexpected HRESULT, 2 for a wrong sum.
      if (!BecomeNobody()) return 90;
      std::unique_ptr<ComClient> client;
      const HRESULT hr = CoCreateInstance(TestClass(), c.progId, client);
      if (hr != c.expected) return 1;
      if (hr == S_OK && client->Invoke(kAdd, {ComValue::I4(2), ComValue::I4(3)}).out !=
                            std::vector{ComValue::I4(5)}) {
        return 2;
      }
      return 0;
    });
    EXPECT_EQ(ExitStatus(child), 0) << c.serving << " " << c.progId;
    // Each served case is revoked so the next case starts unserved.
    if (c.serving) CoRevokeClassObject(cookie);
  }
}

TEST_F(ComRegistration, ReadableHiveWithoutTheClassIsNotRegisteredWhateverTheProgId) {
  UnregisterLocalServer(TestClass(), "kalvextest.TestObject");
  std::unique_ptr<ComClient> client;
  // A readable hive that lacks the class wins over the ProgID, so no default socket path is used.
  EXPECT_EQ(CoCreateInstance(TestClass(), "kalvextest.TestObject", client), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(ClassSocketPath(TestClass(), "kalvextest.TestObject"), "");
}

TEST_F(ComRegistration, ServerMakesAWorldWritableSocketAndRemovesItOnRevoke) {
  const std::string socket = RegisteredSocketPath(TestClass());
  uint32_t cookie = Serve();
  // The socket is open to every user for connecting, and its directory is 0755.
  EXPECT_EQ(ModeOf(socket), 0666u);
  EXPECT_EQ(ModeOf((root_ / "run").string()), 0755u);
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
  EXPECT_FALSE(std::filesystem::exists(socket));
  // A second revoke of the same cookie is rejected.
  EXPECT_EQ(CoRevokeClassObject(cookie), E_INVALIDARG);
  std::unique_ptr<ComClient> client;
  EXPECT_EQ(CoCreateInstance(TestClass(), client), CO_E_SERVER_EXEC_FAILURE);
}

TEST_F(ComRegistration, DeadServersSocketFileIsReplaced) {
  const std::string socket = RegisteredSocketPath(TestClass());
  std::filesystem::create_directories(root_ / "run");
  int stale = comwire::ListenUnix(socket);  // bound, then abandoned as by a crashed server
  ASSERT_GE(stale, 0);
  close(stale);
  // Serving must replace the leftover socket file, whose listener is closed, and then accept
  // clients.
  uint32_t cookie = Serve();
  std::unique_ptr<ComClient> client;
  ASSERT_EQ(CoCreateInstance(TestClass(), client), S_OK);
  EXPECT_EQ(client->Invoke(kEcho, {ComValue::I4(7)}).out, std::vector{ComValue::I4(7)});
  client.reset();
  CoRevokeClassObject(cookie);
}

TEST_F(ComRegistration, SecondServerOfTheClassIsRefusedWhileTheFirstRuns) {
  uint32_t cookie = Serve();
  uint32_t again = 0;
  // Registering the class again in the same process fails.
  EXPECT_TRUE(FAILED(CoRegisterClassObject(TestClass(), TestFactory(), &again)));
  pid_t child = Fork([] {
    uint32_t other = 0;
    // The child exits 1 if it managed to register, which the parent counts as a takeover.
    return CoRegisterClassObject(TestClass(), TestFactory(), &other) == S_OK ? 1 : 0;
  });
  EXPECT_EQ(ExitStatus(child), 0) << "another process took over a live server's socket";
  std::unique_ptr<ComClient> client;
  EXPECT_EQ(CoCreateInstance(TestClass(), client), S_OK);
  client.reset();
  CoRevokeClassObject(cookie);
}

TEST_F(ComRegistration, SocketHandedOverBySystemdIsServedAndLeftInPlace) {
  const std::string socket = RegisteredSocketPath(TestClass());
  std::filesystem::create_directories(root_ / "run");
  Signal served, stop;
  pid_t server = Fork([&] {
    int activation = comwire::ListenUnix(socket);
    // Putting the listener at descriptor 3 and setting LISTEN_PID and LISTEN_FDS follows systemd
    // socket activation, so registration uses the inherited socket.
    if (activation < 0 || dup2(activation, 3) != 3) return 1;
    struct stat before {};
    stat(socket.c_str(), &before);
    setenv("LISTEN_PID", std::to_string(getpid()).c_str(), 1);
    setenv("LISTEN_FDS", "1", 1);
    uint32_t cookie = 0;
    if (CoRegisterClassObject(TestClass(), TestFactory(), &cookie) != S_OK) return 2;
    struct stat after {};
    // The inode must be unchanged: the handed-over socket is served as it is, not rebound.
    if (stat(socket.c_str(), &after) != 0 || after.st_ino != before.st_ino) return 3;
    served.Send();
    stop.Wait();
    return CoRevokeClassObject(cookie) == S_OK ? 0 : 4;
  });
  served.Wait();
  std::unique_ptr<ComClient> client;
  ASSERT_EQ(CoCreateInstance(TestClass(), client), S_OK);
  EXPECT_EQ(client->Invoke(kAdd, {ComValue::I4(2), ComValue::I4(3)}).out,
            std::vector{ComValue::I4(5)});
  client.reset();
  stop.Send();
  EXPECT_EQ(ExitStatus(server), 0);
  EXPECT_TRUE(std::filesystem::exists(socket)) << "the activation socket belongs to systemd";
}

TEST_F(ComRegistration, UnregisteredClassIsServedInProcessOnly) {
  UnregisterLocalServer(TestClass(), "kalvextest.TestObject");
  uint32_t cookie = Serve();
  std::shared_ptr<IComObject> object;
  ASSERT_EQ(CoCreateInProcess(TestClass(), object), S_OK);
  // A call made with CurrentProcessCaller reports this process's pid and true as the third value.
  ComReply reply = object->Invoke(kWhoAmI, {}, CurrentProcessCaller());
  EXPECT_EQ(reply.out.at(0).AsI4(), getpid());
  EXPECT_TRUE(reply.out.at(2).AsBool());
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
  // After the revoke, in-process creation fails and leaves object null.
  EXPECT_EQ(CoCreateInProcess(TestClass(), object), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(object, nullptr);
}

TEST_F(ComRegistration, EachInProcessCreationMakesANewObject) {
  uint32_t cookie = Serve();
  std::shared_ptr<IComObject> first, second;
  ASSERT_EQ(CoCreateInProcess(TestClass(), first), S_OK);
  ASSERT_EQ(CoCreateInProcess(TestClass(), second), S_OK);
  EXPECT_NE(first, second);
  // live counts instances in this process, and both resets bring it to zero.
  EXPECT_EQ(TestObject::live, 2);
  first.reset();
  second.reset();
  EXPECT_EQ(TestObject::live, 0);
  CoRevokeClassObject(cookie);
}

}  // namespace
}  // namespace kalvex
