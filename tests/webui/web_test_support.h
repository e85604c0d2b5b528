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

#include "platform/com.h"
#include "platform/machine_source.h"
#include "platform/simulated_machine.h"
#include "service/service_config.h"
#include "service/service_folder.h"
#include "service/service_host.h"
#include "service/smart_svc.h"
#include "webui/basic_auth.h"
#include "webui/web_service.h"

namespace kalvex::webtest {

inline std::string SourcePath(const std::string& relative) {
  const char* root = getenv("KALVEX_SOURCE_DIR");
  return std::string(root != nullptr ? root : KALVEX_SOURCE_DIR) + "/" + relative;
}

// A fresh folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kalvexweb-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern + "/";
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& Path() const { return path_; }
  // Writes a file below the folder, making its folders.
  std::string Put(const std::string& relative, const std::string& text) const {
    std::filesystem::path file = path_ + relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
    return file.string();
  }

 private:
  std::string path_;
};

// The drives the automation objects see.
class DriveListHost : public IServiceHost {
 public:
  PSharedDrive GetSmartInstance(int32_t num) override {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const PSharedDrive& drive : drives_) {
      if (drive->Drive.DriveNum() == num) return drive;
    }
    return nullptr;
  }
  uint32_t LastUpdate() override { return 0; }
  bool isReady() override { return true; }
  std::shared_ptr<TServiceThread> Thread() override { return nullptr; }
  std::shared_ptr<TDrivePerformanceCounters> PerfCounter() override { return nullptr; }
  void CheckWebServerStatus() override {}

  // Drives of the sample machine, read as the polling thread reads them.
  void SetSampleDrives(const std::vector<int>& numbers) {
    TSmartDriveList drives;
    for (int number : numbers) {
      auto shared = std::make_shared<TSharedDrive>();
      shared->Drive.SetLanguage("EN");
      shared->Drive.SetHealthCalculationMethod(hcm_simple);
      shared->Drive.SetAttributeDataBase(SourcePath("data/no-such-database.dat"));
      shared->Drive.SetDriveNum(number);
      shared->Drive.SetActive(true);
      drives.push_back(shared);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    drives_ = std::move(drives);
  }

 private:
  std::mutex mutex_;
  TSmartDriveList drives_;
};

inline std::shared_ptr<SimulatedMachine> SampleMachine() {
  static std::shared_ptr<SimulatedMachine> machine =
      SimulatedMachine::LoadFromFile(SourcePath("data/machines/sample.json"));
  return machine;
}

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
    host_->SetSampleDrives({4, 3, 1, 0});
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
  std::shared_ptr<DriveListHost> host_ = std::make_shared<DriveListHost>();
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
