// The demo script refuses a port it cannot serve before it builds or starts anything.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "service_test_support.h"
#include "tests/loopback_listener.h"

namespace kalvex {
namespace {

struct ScriptResult {
  int exitCode;
  std::string output;
};

// Runs the script with the port passed in the environment, stderr folded into the pipe and stdin
// from /dev/null. If popen fails, the read loop is skipped and the status stays -1, which is not
// an exited status, so the exit code comes back as -1.
ScriptResult RunScript(const std::string& port) {
  const std::string command = "KALVEX_PORT='" + port + "' bash '" +
                              test::SourcePath("scripts/run-service.sh") + "' 2>&1 </dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[512];
  while (pipe != nullptr && fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  const int status = pipe != nullptr ? pclose(pipe) : -1;
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(RunServiceScript, APortAnotherProgramHoldsIsNamedAndNothingStarts) {
  uint16_t portNumber = 0;
  // Holds a loopback listener on a port chosen for it and written back into portNumber.
  const int listener = test::ListenOnLoopback(portNumber, 4);
  ASSERT_GE(listener, 0);
  ASSERT_NE(portNumber, 0);
  const std::string port = std::to_string(portNumber);
  // The script runs while the listener is still open. Closing it first would free the port.
  const ScriptResult taken = RunScript(port);
  close(listener);
  EXPECT_EQ(taken.exitCode, 1);
  EXPECT_NE(taken.output.find("Port " + port + " is taken by another program"), std::string::npos)
      << taken.output;
  // No URL in the output shows that the service was never announced.
  EXPECT_EQ(taken.output.find("http://"), std::string::npos) << taken.output;
}

TEST(RunServiceScript, APortThatIsNoNumberIsRefused) {
  // Text, zero, a value above 65535 and a negative number are each refused.
  for (const char* port : {"abc", "0", "70000", "-1"}) {
    const ScriptResult result = RunScript(port);
    EXPECT_EQ(result.exitCode, 2) << port;
    EXPECT_NE(result.output.find("KALVEX_PORT must be a TCP port number"), std::string::npos)
        << result.output;
  }
}

}  // namespace
}  // namespace kalvex
