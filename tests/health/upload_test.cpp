// The drive log upload against a real HTTP server on the loopback interface.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "health/http_post.h"
#include "health/smart_drive.h"
#include "health_test_support.h"
#include "platform/base/errors.h"
#include "platform/system/url_request_limits.h"
#include "platform/text/text_compare.h"
#include "tests/silent_http_server.h"

namespace kalvex {
namespace {

// A one-request-per-connection HTTP server that records each request's head and
// body exactly as they arrived, and answers with a chosen status.
class RecordingServer {
 public:
  explicit RecordingServer(int status = 200) : status_(status) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 4);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~RecordingServer() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/upload"; }
  std::vector<std::pair<std::string, std::string>> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  void Serve() {
    for (;;) {
      int connection = ::accept(listener_, nullptr, nullptr);
      if (connection < 0) return;
      Answer(connection);
      ::close(connection);
    }
  }
  void Answer(int connection) {
    std::string received;
    size_t headEnd = std::string::npos;
    size_t bodyLength = 0;
    char chunk[4096];
    for (;;) {
      if (headEnd != std::string::npos && received.size() >= headEnd + 4 + bodyLength) break;
      ssize_t got = ::recv(connection, chunk, sizeof chunk, 0);
      if (got <= 0) return;
      received.append(chunk, static_cast<size_t>(got));
      if (headEnd == std::string::npos &&
          (headEnd = received.find("\r\n\r\n")) != std::string::npos) {
        bodyLength = ContentLength(received.substr(0, headEnd));
      }
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.emplace_back(received.substr(0, headEnd), received.substr(headEnd + 4));
    }
    std::string reply = "HTTP/1.1 " + std::to_string(status_) +
                        " Answer\r\nContent-Length: 6\r\nConnection: close\r\n\r\nthanks";
    ::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
  }
  static size_t ContentLength(const std::string& head) {
    std::string lower = LowerCase(head);
    size_t at = lower.find("\r\ncontent-length:");
    return at == std::string::npos ? 0 : std::stoul(head.substr(at + 17));
  }

  int status_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> requests_;
};

std::string HeaderValue(const std::string& head, const std::string& name) {
  size_t at = LowerCase(head).find("\r\n" + LowerCase(name) + ": ");
  if (at == std::string::npos) return "";
  size_t start = at + name.size() + 4;
  return head.substr(start, head.find("\r\n", start) - start);
}

class UploadTest : public ::testing::Test {
 protected:
  UploadTest() : machine_(std::make_shared<test::FakeMachine>()), scoped_(machine_) {
    machine_->drives[0] = test::SampleDrive(0);
    drive_.SetDriveNum(0);
    drive_.SetActive(true);
  }
  std::string LogBytes() {
    std::string path = folder_.File("log.dat");
    drive_.SaveLogToFile(path);
    return test::ReadAll(path);
  }

  std::shared_ptr<test::FakeMachine> machine_;
  test::ScopedMachine scoped_;
  test::TempFolder folder_;
  TSmartDrive drive_;
};

TEST_F(UploadTest, PostsTheLogAsOneFilePartByteForByte) {
  RecordingServer server;
  drive_.SendLogToURL(server.Url());
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& [head, body] = requests[0];
  EXPECT_EQ(head.rfind("POST /upload HTTP/1.1\r\n", 0), 0u) << head;
  const std::string contentType = HeaderValue(head, "Content-Type");
  const std::string prefix = "multipart/form-data; boundary=";
  ASSERT_EQ(contentType.rfind(prefix, 0), 0u) << head;
  const std::string boundary = contentType.substr(prefix.size());
  ASSERT_EQ(boundary.size(), 42u);
  EXPECT_EQ(boundary.substr(0, 27), std::string(27, '-'));
  EXPECT_EQ(boundary.find_first_not_of("0123456789", 27), std::string::npos);
  EXPECT_EQ(body, "\r\n--" + boundary +
                      "\r\nContent-Disposition: form-data; name=\"data\"; filename=\"data.log\"\r\n"
                      "Content-Type: \r\n\r\n" +
                      LogBytes() + "\r\n--" + boundary + "--\r\n");
}

TEST_F(UploadTest, FailuresOfTheRequestAreSwallowed) {
  RecordingServer failing(500);
  EXPECT_NO_THROW(drive_.SendLogToURL(failing.Url()));
  EXPECT_EQ(failing.Requests().size(), 1u);
  std::string closed;
  {
    RecordingServer gone;
    closed = gone.Url();
  }
  EXPECT_NO_THROW(drive_.SendLogToURL(closed));
  EXPECT_NO_THROW(drive_.SendLogToURL("not a url"));
  EXPECT_NO_THROW(drive_.SendLogToURL(""));
}

TEST_F(UploadTest, UploadToAServerThatNeverAnswersEndsWhenCancelled) {
  test::SilentHttpServer silent;
  std::thread upload([&] { drive_.SendLogToURL(silent.Url("/upload")); });
  ASSERT_TRUE(silent.WaitForConnections(1));
  CancelUrlRequests();
  upload.join();
}

TEST(HttpPost, ServerThatNeverAnswersFailsAtTheTotalTimeLimit) {
  test::SilentHttpServer silent;
  EXPECT_THROW(HttpPost(silent.Url("/upload"), "text/plain", "body", 2000, 200), Exception);
}

TEST(HttpPost, AddressesOtherThanWebServersAreRefused) {
  test::TempFolder folder;
  std::string path = folder.File("private.txt");
  test::WriteAll(path, "not for the debug output");
  EXPECT_THROW(HttpPost("file://" + path, "text/plain", "body", 2000, 2000), Exception);
}

}  // namespace
}  // namespace kalvex
