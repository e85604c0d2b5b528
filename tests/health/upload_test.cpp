// The drive log upload against a real HTTP server on the loopback interface.

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "health/http_post.h"
#include "health/smart_drive.h"
#include "health_test_support.h"
#include "platform/base/errors.h"
#include "platform/system/url_request_limits.h"
#include "platform/text/text_compare.h"
#include "tests/silent_http_server.h"
#include "tests/modules/streaming_http_server.h"
#include "tests/recording_http_server.h"

namespace kalvex {
namespace {

using test::RecordingServer;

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
  // The future's destructor waits for the upload, so it never outlives `silent` or the
  // drive, even when an assertion below ends the test early.
  std::future<void> upload = std::async(std::launch::async, [&] {
    drive_.SendLogToURL(silent.Url("/upload"));
  });
  ASSERT_TRUE(silent.WaitForConnections(1));
  CancelUrlRequests();
  // Left alone the upload ends at its own time limit (60 s); the cancel ends it long before.
  EXPECT_EQ(upload.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST(HttpPost, ServerThatNeverAnswersFailsAtTheTotalTimeLimit) {
  test::SilentHttpServer silent;
  EXPECT_THROW(HttpPost(silent.Url("/upload"), "text/plain", "body", 2000, 200), Exception);
}

// A server that answers without end must not fill the service's memory: the reply
// is cut at its cap and the upload counts as failed.
TEST(HttpPost, EndlessReplyEndsAtItsCap) {
  test::StreamingHttpServer endless(test::StreamingHttpServer::Mode::kEndless);
  try {
    HttpPost(endless.Url("/upload"), "text/plain", "body", 2000, 60000);
    FAIL() << "an endless reply was taken whole";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("larger than 64 KiB"), std::string::npos) << e.what();
  }
}

TEST(HttpPost, AddressesOtherThanWebServersAreRefused) {
  test::TempFolder folder;
  std::string path = folder.File("private.txt");
  test::WriteAll(path, "not for the debug output");
  EXPECT_THROW(HttpPost("file://" + path, "text/plain", "body", 2000, 2000), Exception);
}

}  // namespace
}  // namespace kalvex
