// Drive log uploads of the automation object: each user's share of the upload places,
// and the service stop, which refuses new uploads before it waits for those in flight.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "platform/registry/registry.h"
#include "platform/system/url_request_limits.h"
#include "service/kalvex_service.h"
#include "service/smart_svc.h"
#include "service_test_support.h"
#include "tests/recording_http_server.h"
#include "tests/silent_http_server.h"

namespace kalvex {
namespace {

constexpr uid_t kUserA = 1000;
constexpr uid_t kUserB = 1001;

class SmartSvcUploadTest : public ::testing::Test {
 protected:
  SmartSvcUploadTest() {
    SetMachineForTesting(test::SampleMachine());
    SetServiceFolderForTesting(folder_.Path());
    CreateServiceConfig();
    host_->SetDrives({test::BuildSharedDrive(0)});
    SetServiceHost(host_);
  }
  ~SmartSvcUploadTest() override {
    CancelUrlRequests();  // uploads still waiting on a silent server end now
    WaitForUrlRequests();
    AllowLogUploads();
    SetServiceHost(nullptr);
    ReleaseServiceConfig();
    SetServiceFolderForTesting("");
    SetMachineForTesting(nullptr);
  }

  // SendLogToURL of drive 0 as a client of `user` calls it, on an object of its own.
  static HRESULT Upload(uid_t user, const std::string& url) {
    const ComCaller caller{4242, user, user, false};
    TSmartSvc svc;
    const ComReply selected = svc.Invoke(dispid::SetCurrentDrive, {ComValue::I4(0)}, caller);
    if (selected.hr != S_OK || selected.out != std::vector<ComValue>{ComValue::I4(0)}) {
      return E_FAIL;
    }
    return svc.Invoke(dispid::SendLogToURL, {ComValue::BStr(url)}, caller).hr;
  }
  // Waits (never asserting on time) until `server` has recorded `count` requests.
  static bool WaitForRequests(test::RecordingServer& server, size_t count) {
    for (int i = 0; i < 1000 && server.Requests().size() < count; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return server.Requests().size() >= count;
  }

  test::ScopedRegistry registry_;
  test::TempFolder folder_;
  std::shared_ptr<test::StandInHost> host_ = std::make_shared<test::StandInHost>();
};

TEST_F(SmartSvcUploadTest, OneUserWithASilentServerLeavesUploadPlacesForOthers) {
  test::SilentHttpServer silent;
  test::RecordingServer server;
  for (int i = 0; i < kMaxUrlRequestsInFlight; ++i) {
    EXPECT_EQ(Upload(kUserA, silent.Url("/upload")), S_OK);
  }
  ASSERT_TRUE(silent.WaitForConnections(kMaxLogUploadsPerUser));
  EXPECT_EQ(Upload(kUserB, server.Url()), S_OK);
  EXPECT_TRUE(WaitForRequests(server, 1));
  EXPECT_EQ(silent.OpenConnections(), static_cast<size_t>(kMaxLogUploadsPerUser));
  // Uploads that ended give their user's places back.
  CancelUrlRequests();
  WaitForUrlRequests();
  EXPECT_EQ(Upload(kUserA, server.Url()), S_OK);
  EXPECT_TRUE(WaitForRequests(server, 2));
}

TEST_F(SmartSvcUploadTest, AStopThatHasBegunRefusesUploadsAndEndsThoseInFlight) {
  test::SilentHttpServer silent;
  test::RecordingServer server;
  EXPECT_EQ(Upload(kUserA, silent.Url("/upload")), S_OK);
  StopLogUploads();
  // A call that comes in after the stop has begun, before it waits for the uploads.
  EXPECT_EQ(Upload(kUserB, server.Url()), S_OK);
  std::future<void> waited = std::async(std::launch::async, WaitForUrlRequests);
  // Left alone the upload in flight ends at its own time limit (60 s); the stop ended it.
  // A generous bound, not a speed check.
  EXPECT_EQ(waited.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_EQ(silent.OpenConnections(), 0u);
}

TEST_F(SmartSvcUploadTest, TheServiceStopRefusesUploadsAndItsStartAllowsThem) {
  {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(kPerfDiskKey, true));
  }
  test::EventLogCapture events;  // the start's notice of the missing attribute database
  test::RecordingServer server;
  TTELMORAKALVEXSVC service;
  bool started = false, stopped = false;
  service.ServiceStart(started);
  ASSERT_TRUE(started);
  EXPECT_EQ(Upload(kUserA, server.Url()), S_OK);
  ASSERT_TRUE(WaitForRequests(server, 1));
  service.ServiceStop(stopped);
  // The stand-in's drive outlives the stop, as one a late call holds does.
  EXPECT_EQ(Upload(kUserA, server.Url()), S_OK);
  WaitForUrlRequests();
  EXPECT_EQ(server.Requests().size(), 1u);
  service.ServiceStart(started);
  ASSERT_TRUE(started);
  EXPECT_EQ(Upload(kUserA, server.Url()), S_OK);
  EXPECT_TRUE(WaitForRequests(server, 2));
  service.ServiceStop(stopped);
}

}  // namespace
}  // namespace kalvex
