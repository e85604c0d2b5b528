/*
 * Drives TService through its command-line switches and checks the files it leaves behind. The
 * fixture sends unit files and the registry to a scratch folder through environment variables, and
 * records each install hook in calls_ so the tests can check their order. Run captures the exit
 * code and both output streams. The last test calls ServiceUnitText and SocketUnitText directly to
 * check how values are escaped and which are refused.
 */
#include "platform/system/service_control.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "platform/system/program_folder.h"

namespace kalvex {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A switch matches only with exactly one leading dash or slash and the whole word in any case,
// anywhere in the list; "--install", "-installx", a bare "/" and an empty list all miss.
TEST(ServiceSwitches, FoundWithDashOrSlashInAnyCase) {
  const struct {
    std::vector<std::string> arguments;
    bool found;
  } cases[] = {
      {{"-install"}, true},
      {{"/INSTALL"}, true},
      {{"x", "/Install"}, true},
      {{"install"}, false},
      {{"--install"}, false},
      {{"-installx"}, false},
      {{"/"}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindCmdLineSwitch(c.arguments, "INSTALL"), c.found)
        << (c.arguments.empty() ? "" : c.arguments.back());
  }
}

// Scratch folders for the units, the registry and the sockets.
class ServiceInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the trailing XXXXXX in place, so the pattern needs a writable buffer and
    // becomes the folder's name.
    std::string pattern = (fs::temp_directory_path() / "kalvexsvc-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    setenv("KALVEX_SYSTEMD_DIR", (root_ / "units").c_str(), 1);
    setenv("KALVEX_SYSTEM_REGISTRY", (root_ / "registry").c_str(), 1);
    // The run folder has a space in it, so the socket test below shows ListenStream takes the path
    // unquoted.
    setenv("KALVEX_RUN_DIR", "/run/kalvex test", 1);
    service_.ActivationClass = clsid_;
    // Registering under the name "Kalvex.Test" is what gives the socket its file name,
    // Kalvex.Test.sock.
    service_.OnRegisterServer = [this] {
      calls_.push_back("register");
      RegisterLocalServer(clsid_, "Kalvex.Test", "Test class", ProgramPath());
    };
    service_.OnUnregisterServer = [this] { calls_.push_back("unregister"); };
    service_.OnAfterInstall = [this](TService&) { calls_.push_back("afterInstall"); };
    service_.OnAfterUninstall = [this](TService&) { calls_.push_back("afterUninstall"); };
  }
  void TearDown() override {
    unsetenv("KALVEX_SYSTEMD_DIR");
    unsetenv("KALVEX_RUN_DIR");
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Runs the service with the switches; returns exit code, stdout and stderr.
  std::tuple<int, std::string, std::string> Run(std::vector<std::string> arguments) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // Stdout is collected before stderr; both captures were started before the call.
    const int code = service_.Run(arguments);
    std::string out = testing::internal::GetCapturedStdout();
    return {code, out, testing::internal::GetCapturedStderr()};
  }

  fs::path Units() const { return root_ / "units"; }

  fs::path root_;
  CLSID clsid_{{0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0, 1, 2, 3, 4, 5, 6, 7, 8}};
  TService service_{"KALVEXTESTSVC", "KALVEX 100% Test Service"};
  std::vector<std::string> calls_;
};

TEST_F(ServiceInstall, InstallWritesUnitsLinksAndConfirms) {
  const auto [code, out, err] = Run({"/install"});
  ASSERT_EQ(code, 0) << err;
  EXPECT_EQ(out, "Service installed successfully\n");
  EXPECT_EQ(calls_, (std::vector<std::string>{"register", "afterInstall"}));
  // The percent sign is doubled because systemd reads % as a specifier, and Also= names the socket
  // unit only because an activation class is set.
  EXPECT_EQ(ReadFile(Units() / "KALVEXTESTSVC.service"),
            "[Unit]\nDescription=KALVEX 100%% Test Service\n"
            "Wants=network-online.target\nAfter=network-online.target\n\n"
            "[Service]\nType=simple\nExecStart=\"" +
                ProgramPath() +
                "\"\nRestart=on-failure\n\n"
                "[Install]\nWantedBy=multi-user.target\nAlso=KALVEXTESTSVC.socket\n");
  EXPECT_EQ(ReadFile(Units() / "KALVEXTESTSVC.socket"),
            "[Unit]\nDescription=KALVEX 100%% Test Service\n\n"
            "[Socket]\nListenStream=/run/kalvex test/Kalvex.Test.sock\nSocketMode=0666\n"
            "Service=KALVEXTESTSVC.service\n\n"
            "[Install]\nWantedBy=sockets.target\n");
  EXPECT_EQ(RegisteredSocketPath(clsid_), "/run/kalvex test/Kalvex.Test.sock");
  // The links in the .wants folders point at the absolute paths of the unit files.
  EXPECT_EQ(fs::read_symlink(Units() / "multi-user.target.wants" / "KALVEXTESTSVC.service"),
            Units() / "KALVEXTESTSVC.service");
  EXPECT_EQ(fs::read_symlink(Units() / "sockets.target.wants" / "KALVEXTESTSVC.socket"),
            Units() / "KALVEXTESTSVC.socket");
}

TEST_F(ServiceInstall, UninstallRemovesEverythingItInstalled) {
  ASSERT_EQ(std::get<0>(Run({"-INSTALL", "-SILENT"})), 0);
  const auto [code, out, err] = Run({"-uninstall"});
  ASSERT_EQ(code, 0) << err;
  EXPECT_EQ(out, "Service uninstalled successfully\n");
  // Uninstalling runs afterUninstall but not the unregister hook.
  EXPECT_EQ(calls_, (std::vector<std::string>{"register", "afterInstall", "afterUninstall"}));
  // Only the emptied .wants folders may remain after uninstall.
  for (const auto& entry : fs::recursive_directory_iterator(Units())) {
    EXPECT_TRUE(entry.is_directory()) << entry.path();
  }
}

TEST_F(ServiceInstall, SilentSwitchKeepsOnlyTheConfirmationOff) {
  const struct {
    std::vector<std::string> arguments;
    int code;
    std::string out;
    std::string err;
  } steps[] = {
      {{"/INSTALL", "/SILENT"}, 0, "", ""},
      {{"/silent", "/install"}, 1, "", "The specified service already exists\n"},
      {{"/UNINSTALL", "-Silent"}, 0, "", ""},
      {{"/UNINSTALL"}, 1, "", "The specified service does not exist as an installed service\n"},
      {{"/INSTALL"}, 0, "Service installed successfully\n", ""},
  };
  for (const auto& step : steps) {
    const auto [code, out, err] = Run(step.arguments);
    EXPECT_EQ(code, step.code) << step.arguments[0];
    EXPECT_EQ(out, step.out) << step.arguments[0];
    EXPECT_EQ(err, step.err) << step.arguments[0];
  }
  // Only the first and last steps installed, and only the third uninstalled.
  EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "afterInstall"), 2);
  EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "afterUninstall"), 1);
}

TEST_F(ServiceInstall, ManualStartWithoutActivationClassWritesOneUnlinkedUnit) {
  service_.ActivationClass.reset();
  service_.StartType = TStartType::stManual;
  ASSERT_EQ(std::get<0>(Run({"/INSTALL", "/SILENT"})), 0);
  // A manual start gets no WantedBy line, and without an activation class no socket unit is
  // written.
  EXPECT_EQ(ReadFile(Units() / "KALVEXTESTSVC.service").find("WantedBy"), std::string::npos);
  EXPECT_FALSE(fs::exists(Units() / "KALVEXTESTSVC.socket"));
  EXPECT_FALSE(fs::exists(Units() / "multi-user.target.wants" / "KALVEXTESTSVC.service"));
}

// Each registration switch runs just its own hook, prints nothing and installs no unit.
TEST_F(ServiceInstall, RegistrationSwitchesOnlyRegister) {
  const struct {
    std::string argument;
    std::string call;
  } cases[] = {{"/REGSERVER", "register"}, {"-unregserver", "unregister"}};
  for (const auto& c : cases) {
    calls_.clear();
    const auto [code, out, err] = Run({c.argument});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(calls_, std::vector<std::string>{c.call});
  }
  EXPECT_FALSE(fs::exists(Units() / "KALVEXTESTSVC.service"));
}

TEST_F(ServiceInstall, FailedAfterInstallReportsTheError) {
  // A throwing afterInstall hook yields exit code 1 with its message on stderr and no confirmation
  // on stdout.
  service_.OnAfterInstall = [](TService&) { throw Exception("Registry is read-only"); };
  const auto [code, out, err] = Run({"/INSTALL"});
  EXPECT_EQ(code, 1);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "Registry is read-only\n");
}

TEST(ServiceUnitTexts, ValuesAreEscapedOrRefused) {
  // The fields here are the name, display name, program path, start type, socket path and
  // documentation.
  ServiceUnit unit{"SVC", "Disk $HOME", "/opt/a b/k\"x%y$z\\", TStartType::stAuto, "", ""};
  // In ExecStart the quote and backslash get a backslash, % becomes %% and $ becomes $$, all
  // inside double quotes.
  EXPECT_NE(ServiceUnitText(unit).find("ExecStart=\"/opt/a b/k\\\"x%%y$$z\\\\\"\n"),
            std::string::npos);
  // Documentation values have % doubled too.
  unit.documentation = "https://example.org/100%";
  EXPECT_NE(ServiceUnitText(unit).find("\nDocumentation=https://example.org/100%%\n"),
            std::string::npos);
  const struct {
    ServiceUnit unit;
    std::string fault;
  } refused[] = {
      {{"SVC", "two\nlines", "/p", TStartType::stAuto, "", ""}, "display name"},
      {{"SVC", "d", "relative/p", TStartType::stAuto, "", ""}, "program path"},
      {{"SVC", "d", "/p\r", TStartType::stAuto, "", ""}, "program path"},
      {{"SVC", "d", "/p", TStartType::stAuto, "", "https://a\nExecStartPre=/x"}, "documentation"},
      {{"a/b", "d", "/p", TStartType::stAuto, "", ""}, "service name"},
      {{"", "d", "/p", TStartType::stAuto, "", ""}, "service name"},
  };
  // Each refused value must throw an Exception whose message names the field that was refused.
  for (const auto& c : refused) {
    try {
      ServiceUnitText(c.unit);
      ADD_FAILURE() << c.fault;
    } catch (const Exception& error) {
      EXPECT_NE(error.Message().find(c.fault), std::string::npos) << error.Message();
    }
  }
  // A relative socket path is refused too.
  ServiceUnit socket{"SVC", "d", "/p", TStartType::stAuto, "run/x.sock", ""};
  EXPECT_THROW(SocketUnitText(socket), Exception);
}

}  // namespace
}  // namespace kalvex
