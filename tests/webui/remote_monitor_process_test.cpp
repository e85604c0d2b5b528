// The built kalvexsvc's Remote Monitor against a neighbour who holds every place with
// connections in their closing phase: the status page is answered all the same.

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/base/descriptor_limit.h"
#include "platform/text/password_digest.h"
#include "tests/desktop/running_kalvexsvc.h"
#include "tests/fork_support.h"
#include "tests/loopback_listener.h"
#include "tests/webui/closing_flood.h"
#include "tests/webui/raw_http_client.h"

namespace kalvex {
namespace {

namespace fs = std::filesystem;

// The flood's whole shape: 64 addresses with 64 connections each take all 4,096 places.
constexpr int kFloodAddresses = 64;
constexpr int kFloodEach = 64;
constexpr int kPages = 20;

// True once `fd` can be read (a byte or its end) within `ms`.
bool Readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, ms) == 1;
}

TEST(RemoteMonitorProcess, PagesAreAnsweredWhileEveryPlaceIsHeldClosing) {
  RaiseDescriptorLimit();
  test::RunningKalvexsvc service;
  // The shipped templates beside the service, as the build lays them out beside kalvexsvc.
  const fs::path folder = fs::path(service.LogFile()).parent_path();
  fs::create_directory_symlink(ProgramFolder() + "../../service/data", folder / "data");
  ASSERT_TRUE(service.Start()) << service.LogFile();
  std::unique_ptr<IKalvexSvc> svc;
  ASSERT_EQ(CreateKalvexSvc(svc), S_OK);
  const int port = test::ClosedLoopbackPort();
  ASSERT_EQ(svc->ActivateWebInterface(true, PasswordDigest("secret"), port), S_OK);

  // The flood runs as an ordinary user (when we are root): it needs no privilege.
  int filled[2], stop[2];
  ASSERT_EQ(pipe(filled), 0);
  ASSERT_EQ(pipe(stop), 0);
  const pid_t flood = Fork([&] {
    close(filled[0]);
    close(stop[1]);
    if (geteuid() == 0 && !BecomeNobody()) return 90;
    test::ClosingFlood clients(port, kFloodAddresses, kFloodEach);
    if (!clients.Fill()) return 91;
    if (write(filled[1], "x", 1) != 1) return 92;
    clients.Hold([&] { return Readable(stop[0], 0); }, 120);
    return 0;
  });
  close(filled[1]);
  close(stop[0]);
  ASSERT_TRUE(Readable(filled[0], 90000));
  char byte = 0;
  ASSERT_EQ(read(filled[0], &byte, 1), 1) << "the flood could not take every place";

  for (int i = 0; i < kPages; ++i) {
    RawClient page(port);
    page.Send(
        "GET /?device=0 HTTP/1.1\r\nAuthorization: Basic eDpzZWNyZXQ=\r\nConnection: "
        "close\r\n\r\n");
    const std::string answer = page.ReadAll();
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 200") << i;
    EXPECT_NE(answer.find("</html>"), std::string::npos) << i;
    // The flood opens again what made room before the next page.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  close(stop[1]);
  close(filled[0]);
  EXPECT_EQ(ExitStatus(flood), 0);
  EXPECT_EQ(service.Stop(), 0);
}

}  // namespace
}  // namespace kalvex
