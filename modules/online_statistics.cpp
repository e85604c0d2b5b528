/*
 * Sends the usage-statistics request. StartOnlineStatistics reads or creates the install id on the
 * caller's thread, so registry failures raise there. It then starts a self-deleting
 * TOnlineStatisticsThread whose fields are set before it runs. Its run builds the address on the
 * application's thread by filling the template's placeholders with percent-encoded values, then
 * makes up to three GETs and ignores the reply.
 */
#include "modules/online_statistics.h"

#include <sys/random.h>

#include <QCoreApplication>
#include <QMetaObject>

#include "desktop/maker_hosts.h"
#include "desktop/program_language.h"
#include "desktop/termination_request.h"
#include "modules/file_version.h"
#include "modules/http_get.h"
#include "modules/os_name.h"
#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "platform/text/guid.h"

namespace kalvex {
namespace {

constexpr int kTries = 3;
constexpr int kConnectTimeoutMs = 1000;
constexpr int kReadTimeoutMs = 5000;
constexpr int kTotalTimeoutMs = 10000;
constexpr uint64_t kMaxReplyBytes = 64 * 1024;  // the reply goes unread

// Bytes up to and including the blank are encoded, as are DEL, each byte of a multi-byte UTF-8
// character and the listed specials.
bool NeedsEncoding(unsigned char c) {
  static const std::string kSpecial = "*<>#%\"{}|\\^[]`";
  return c <= ' ' || c >= 0x7F || kSpecial.find(static_cast<char>(c)) != std::string::npos;
}

// A random (version 4) GUID, as CoCreateGuid makes one.
GUID NewGuid() {
  GUID guid;
  size_t filled = 0;
  while (filled < guid.bytes.size()) {
    // getrandom may fill fewer bytes than asked, so the loop goes on from where it stopped; only
    // an error raises.
    const ssize_t n = getrandom(guid.bytes.data() + filled, guid.bytes.size() - filled, 0);
    if (n < 0) throw Exception("No random numbers for a new install id");
    filled += static_cast<size_t>(n);
  }
  // Sets the version nibble to 4 and the top two bits of byte 8 to binary 10, as a random version
  // 4 GUID requires.
  guid.bytes[6] = static_cast<uint8_t>((guid.bytes[6] & 0x0F) | 0x40);
  guid.bytes[8] = static_cast<uint8_t>((guid.bytes[8] & 0x3F) | 0x80);
  return guid;
}

}  // namespace

std::string StatisticsAddressTemplate() {
  return StatisticsServerBase() + "/statistics/?ProductCode=%s&InstallID=%s&Version=%s&OS=%s";
}

std::string EncodeStatisticsValue(const std::string& value) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (!NeedsEncoding(c)) {
      encoded += ch;
      continue;
    }
    encoded += '%';
    // For example, "Debian 13" becomes "Debian%2013", and é (UTF-8 C3 A9) becomes "%C3%A9".
    encoded += kHex[c >> 4];
    encoded += kHex[c & 0xF];
  }
  return encoded;
}

std::string BuildStatisticsAddress(const std::string& templ, const std::string& productID,
                                   const std::string& installID, const std::string& version,
                                   const std::string& os, const std::string& aidParam) {
  std::string address;
  size_t from = 0;
  for (const std::string* value : {&productID, &installID, &version, &os}) {
    const size_t at = templ.find("%s", from);
    // With fewer placeholders in the template, the remaining values are left out; the template's
    // text after the last placeholder is appended unchanged.
    if (at == std::string::npos) break;
    address += templ.substr(from, at - from) + EncodeStatisticsValue(*value);
    from = at + 2;
  }
  return address + templ.substr(from) + aidParam;  // GetAIDParam encodes its value
}

HttpOptions StatisticsRequestOptions() {
  return FollowingOptions(kConnectTimeoutMs, kReadTimeoutMs, kTotalTimeoutMs, kMaxReplyBytes);
}

TOnlineStatisticsThread::TOnlineStatisticsThread(bool CreateSuspended) {
  // Starting here bypasses Start, so FreeOnTerminate has no effect on a thread that is not created
  // suspended.
  if (!CreateSuspended) start();
}

void TOnlineStatisticsThread::Start() {
  // The connection to deleteLater is made before start, so the finished signal cannot fire before
  // it is connected.
  if (FreeOnTerminate) connect(this, &QThread::finished, this, &QObject::deleteLater);
  start();
}

std::string TOnlineStatisticsThread::BuildAddress() const {
  return BuildStatisticsAddress(URL, ProductID, ComID, ProgramFileVersion(), OperatingSystemName(),
                                GetAIDParam(RegPath));
}

void TOnlineStatisticsThread::run() {
  std::string address;
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;  // no user-interface thread to read the settings on
  // Blocks this thread until the lambda has run on the application's thread, which keeps the
  // reference to `address` valid while the lambda uses it.
  QMetaObject::invokeMethod(
      app, [&] { address = BuildAddress(); }, Qt::BlockingQueuedConnection);
  const HttpOptions options = StatisticsRequestOptions();
  for (int attempt = 0; attempt < kTries && !TerminationRequested(); ++attempt) {
    // Stops at the first success; the reply itself is not read.
    if (HttpGet(address, options).Succeeded()) return;
  }
}

std::string ObtainInstallID(const std::string& regPath) {
  TRegistry reg(HKEY_CURRENT_USER);
  if (!reg.OpenKey(regPath, true))
    throw Exception("Cannot open the registry key \"" + regPath + "\"");
  // An existing id is kept, so the id stays the same across starts.
  if (reg.ValueExists("AppID")) return reg.ReadString("AppID");
  const std::string id = GUIDToString(NewGuid());
  reg.WriteString("AppID", id);
  return id;
}

TOnlineStatisticsThread* StartOnlineStatistics(const std::string& RegPath,
                                               const std::string& ProductID) {
  const std::string installID = ObtainInstallID(RegPath);
  // Created suspended so that every field is set before run can read it.
  auto* thread = new TOnlineStatisticsThread(true);
  thread->URL = StatisticsAddressTemplate();
  thread->RegPath = RegPath;
  thread->ProductID = ProductID;
  thread->ComID = installID;
  thread->FreeOnTerminate = true;
  thread->Start();
  return thread;
}

}  // namespace kalvex
