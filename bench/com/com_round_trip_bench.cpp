// Round trip of a small call to a server object in another process, next to a
// bare Unix-socket echo of the same frame sizes: the layer's own cost is the gap.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "platform/com/com.h"
#include "platform/com/com_socket.h"
#include "platform/com/com_wire.h"

namespace kalvex {
namespace {

// Measures one small call's round trip to an object in a forked server process, beside a plain
// socket echo of the same call frame. The server's construction points the registry and run
// directories at a scratch directory and registers the class. It then forks a child that installs
// an EchoObject factory and an echo listener, and reports readiness through a pipe. In the parent,
// one benchmark creates a client and invokes it in a loop. The other connects to the echo socket,
// sends the encoded call and reads back as many bytes as it sent.
class EchoObject : public IComObject {
 public:
  // The reply carries the request's own arguments back, so both directions move the same values.
  ComReply Invoke(DISPID, const std::vector<ComValue>& in, const ComCaller&) override {
    return {S_OK, in, ""};
  }
};

CLSID BenchClass() {
  CLSID clsid;
  StringToGUID("{3F1B6E52-8C0D-4A7E-B9D1-0E4C2A6F7B93}", clsid);
  return clsid;
}

// Shared by both benchmarks, so the echo sends exactly the frame the call sends.
const std::vector<ComValue> kArguments = {ComValue::I4(1)};

// Echoes whatever arrives, one thread per connection.
void ServeEcho(int listener) {
  for (;;) {
    // A failing accept ends the loop; each connection runs on its own detached thread.
    int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) return;
    std::thread([fd] {
      char buffer[4096];
      ssize_t n;
      while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) {
        // The thread stops on peer close, receive error or a failed send, then closes its
        // descriptor.
        if (!comwire::SendAll(fd, std::string_view(buffer, static_cast<size_t>(n)))) break;
      }
      close(fd);
    }).detach();
  }
}

// The server process, forked before the benchmarks start any thread.
class ServerProcess {
 public:
  ServerProcess() {
    // mkdtemp fills in the XXXXXX in place; root_ keeps its own copy of the path.
    char pattern[] = "/tmp/kalvexcombench-XXXXXX";
    root_ = mkdtemp(pattern);
    // Set before registration and before fork, so the child inherits the same values.
    setenv("KALVEX_SYSTEM_REGISTRY", (root_ / "system").c_str(), 1);
    setenv("KALVEX_USER_REGISTRY", (root_ / "user").c_str(), 1);
    setenv("KALVEX_RUN_DIR", (root_ / "run").c_str(), 1);
    RegisterLocalServer(BenchClass(), "kalvexbench.Echo", "Echo", "/bin/true");
    echo_path_ = (root_ / "echo.sock").string();
    int ready[2];
    // The pipe lets the parent wait until the child has both the class object and the echo
    // listener up.
    if (pipe(ready) != 0) abort();
    pid_ = fork();
    // RunChild never returns, so only the parent reaches the read below.
    if (pid_ == 0) RunChild(ready[1]);
    char byte;
    if (read(ready[0], &byte, 1) != 1) abort();
  }
  ~ServerProcess() {
    // SIGKILL cannot be caught, and waitpid reaps the child before the directory is removed.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    std::filesystem::remove_all(root_);
  }
  const std::string& echo_path() const { return echo_path_; }

 private:
  [[noreturn]] void RunChild(int ready) {
    // The child is killed as well if the parent dies first.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    uint32_t cookie = 0;
    ComClassFactory factory = [] { return std::make_shared<EchoObject>(); };
    // Exit codes 1 to 3 tell which child step failed.
    if (CoRegisterClassObject(BenchClass(), factory, &cookie) != S_OK) _exit(1);
    int listener = comwire::ListenUnix(echo_path_);
    if (listener < 0) _exit(2);
    std::thread(ServeEcho, listener).detach();
    char byte = 1;
    if (write(ready, &byte, 1) != 1) _exit(3);
    // Keeps the child alive until the destructor kills it.
    for (;;) pause();
  }

  std::filesystem::path root_;
  std::string echo_path_;
  pid_t pid_;
};

// Built on the first call, inside whichever benchmark runs first, and torn down at program exit.
ServerProcess& Server() {
  static ServerProcess server;
  return server;
}

void BM_ComCallRoundTrip(benchmark::State& state) {
  Server();
  std::unique_ptr<ComClient> client;
  if (CoCreateInstance(BenchClass(), client) != S_OK) {
    state.SkipWithError("no server");
    return;
  }
  for (auto _ : state) {
    ComReply reply = client->Invoke(1, kArguments);
    benchmark::DoNotOptimize(reply);
  }
}

// The same bytes a call and its reply move, echoed without any COM work.
void BM_UnixSocketEcho(benchmark::State& state) {
  // Server() starts the server on first use, so this benchmark can also run alone.
  int fd = comwire::ConnectUnix(Server().echo_path());
  if (fd < 0) {
    state.SkipWithError("no echo server");
    return;
  }
  const std::string request = comwire::EncodeCall(1, kArguments);
  // Sized to the request, because the echo returns exactly what was sent.
  std::string answer(request.size(), '\0');
  for (auto _ : state) {
    comwire::SendAll(fd, request);
    size_t got = 0;
    // A stream socket may split the echo, so it reads until the whole frame is back or the
    // connection fails.
    while (got < answer.size()) {
      ssize_t n = recv(fd, answer.data() + got, answer.size() - got, 0);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
  }
  close(fd);
}

BENCHMARK(BM_ComCallRoundTrip)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_UnixSocketEcho)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace kalvex
