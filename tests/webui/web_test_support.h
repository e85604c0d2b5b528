#pragma once
// The Remote Monitor running in-process: a fresh registry, the sample machine, the
// service's class object, a stand-in service host with a chosen drive list, the data
// module listening on an ephemeral loopback port, and an HTTP client for it.

#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/com/com.h"
#include "platform/machine/machine_source.h"
#include "platform/machine/simulated_machine.h"
#include "service/service_config.h"
#include "service/service_folder.h"
#include "service/service_host.h"
#include "service/smart_svc.h"
#include "tests/service/service_test_support.h"
#include "webui/basic_auth.h"
#include "webui/web_service.h"

namespace kalvex::webtest {

using test::SampleMachine;
using test::SourcePath;
using test::TempFolder;

// Everything the module needs, set up in the order the service sets it up.
class WebServiceTest : public ::testing::Test {
 protected:
  static constexpr const char* kPassword = "s3cret";

  WebServiceTest() {
    setenv("KALVEX_SYSTEM_REGISTRY", (registry_.Path() + "system").c_str(), 1);
    setenv("KALVEX_USER_REGISTRY", (registry_.Path() + "user").c_str(), 1);
    SetMachineForTesting(SampleMachine());
    SetServiceFolderForTesting(folder_.Path());
    CreateServiceConfig();
    SetServiceHost(host_);
    host_->SetDrives(test::BuildSharedDrives({4, 3, 1, 0}));
  }
  ~WebServiceTest() override {
    web_.reset();
    if (cookie_ != 0) CoRevokeClassObject(cookie_);
    SetServiceHost(nullptr);
    ReleaseServiceConfig();
    SetServiceFolderForTesting("");
    SetMachineForTesting(nullptr);
  }

  void RegisterClass() {
    ASSERT_EQ(CoRegisterClassObject(CLSID_KalvexSvs, KalvexSvsClassFactory(), &cookie_), S_OK);
  }
  // Creates the module (after the data files are in place) and switches it on.
  void Start(bool registerClass = true) {
    if (registerClass) RegisterClass();
    web_ = std::make_unique<TdmWebService>();
    web_->SetDefaultPort(0);
    web_->SetActive(true);
    web_->SetAuthPassword(PasswordDigest(kPassword));
  }
  std::unique_ptr<httplib::Client> Client(const std::string& password = kPassword) {
    auto client = std::make_unique<httplib::Client>("127.0.0.1", web_->ListeningPort());
    client->set_basic_auth("any user", password.c_str());
    return client;
  }
  httplib::Result Get(const std::string& path) { return Client()->Get(path.c_str()); }

  TempFolder registry_;
  TempFolder folder_;
  std::shared_ptr<test::StandInHost> host_ = std::make_shared<test::StandInHost>();
  uint32_t cookie_ = 0;
  std::unique_ptr<TdmWebService> web_;
};

// "key=value;" pairs of a probe page.
inline std::map<std::string, std::string> Pairs(const std::string& body) {
  std::map<std::string, std::string> pairs;
  size_t at = 0;
  while (at < body.size()) {
    size_t end = body.find(';', at);
    if (end == std::string::npos) end = body.size();
    std::string item = body.substr(at, end - at);
    size_t eq = item.find('=');
    if (eq != std::string::npos) pairs[item.substr(0, eq)] = item.substr(eq + 1);
    at = end + 1;
  }
  return pairs;
}

}  // namespace kalvex::webtest
