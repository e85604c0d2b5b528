#include "webui/web_service.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <thread>

#include "client/kalvex_svc_intf.h"
#include "platform/base/debug_output.h"
#include "platform/base/errors.h"
#include "platform/text/str_to_int.h"
#include "platform/text/text_compare.h"
#include "service/kalvex_svc_in_process.h"
#include "service/service_config.h"
#include "service/service_folder.h"
#include "webui/basic_auth.h"
#include "webui/http_server.h"
#include "webui/latin1_text.h"
#include "webui/static_files.h"
#include "webui/status_page_script.h"
#include "webui/template_text.h"
#include "webui/zt_script_parser.h"

// jemalloc's control call where kalvexsvc links it; null in builds with another allocator.
extern "C" int mallctl(const char* name, void* old, size_t* oldSize, void* value, size_t size)
    __attribute__((weak));

namespace kalvex {

namespace {

// Gives the blocks the thread keeps for itself back to the shared arena: a connection
// thread may stay idle long after its page, and its cache would stay with it.
void ReleaseThreadCache() {
  if (mallctl != nullptr) mallctl("thread.tcache.flush", nullptr, nullptr, nullptr, 0);
}

constexpr const char* kPasswordPlaceholder = "dkmwqzpx";  // never equals a 32-digit digest
constexpr const char* kUnauthorizedBody = "<html><body><h1>401 Unauthorized</h1></body></html>";

// The template folder of a language: a folder of data/ named like the two-letter code
// in any letter case that holds the page; any other code gets the English page.
std::string LanguageFolderName(const std::string& language) {
  if (language.size() != 2 || !std::isalpha(static_cast<unsigned char>(language[0])) ||
      !std::isalpha(static_cast<unsigned char>(language[1]))) {
    return "EN";
  }
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(ServiceFolder() + "data", error)) {
    const std::string name = entry.path().filename().string();
    if (SameText(name, language) &&
        std::filesystem::is_regular_file(entry.path() / "status.tpl", error)) {
      return name;
    }
  }
  return "EN";
}

std::string ServiceLanguage() {
  return ServiceConfigExists() ? ServiceConfig().GetLanguage() : std::string("EN");
}

std::string TemplateFolder(const std::string& language) {
  return ServiceFolder() + "data/" + LanguageFolderName(language) + "/";
}

// An error text for the browser: every file path is cut to its file name, so no
// answer shows where the service keeps its files.
std::string WithoutFolders(const std::string& text) {
  std::string shown;
  size_t i = 0;
  while (i < text.size()) {
    const bool pathStart =
        text[i] == '/' && (i == 0 || std::strchr(" \"'(", text[i - 1]) != nullptr);
    if (!pathStart) {
      shown += text[i++];
      continue;
    }
    size_t end = text.find_first_of(" \"')", i);
    if (end == std::string::npos) end = text.size();
    const std::string path = text.substr(i, end - i);
    shown += path.substr(path.rfind('/') + 1);
    i = end;
  }
  return shown;
}

void SendText(httplib::Response& response, int status, const std::string& text, const char* type) {
  response.status = status;
  bool html = std::string_view(type) == "text/html";
  std::string content_type = std::string(type) + "; charset=ISO-8859-1";
  if (IsAsciiText(text))  // the same bytes in ISO 8859-1
    response.set_content(text, content_type);
  else
    response.set_content(Utf8ToLatin1(text, html), content_type);
}

}  // namespace

struct TdmWebService::PageRenderer {
  TZtScriptParser parser;
  TStatusPageScript page;

  PageRenderer(const std::string& remotePath, const std::string& includePath) : page(remotePath) {
    parser.IncludePaths().push_back(includePath);
    parser.OnImportFunctionVariables = [this](TPSScript& s) { page.RegisterScriptInterface(s); };
    parser.OnBindVariables = [this](TPSScript& s) { page.BindScriptVariables(s); };
    parser.OnCompImport = [](TZtScriptParser&, TPSScript&) {};
    parser.OnExecImport = [](TZtScriptParser&, TPSScript&) {};
  }

  // The page of the template for `svc` showing drive `device`: the output, or the
  // diagnostics when the template wrote nothing. Keeps no page afterwards.
  std::string Render(const std::string& templateFile, IKalvexSvc& svc, int32_t device) {
    page.FDeviceActive = device;
    page.SetService(&svc);
    struct Unset {
      PageRenderer& renderer;
      ~Unset() {
        renderer.page.SetService(nullptr);
        renderer.parser.ReleaseOutput();
      }
    } unset{*this};
    parser.AssignTemplate(templateFile);
    parser.Render();
    std::string text = parser.GetOutput();
    return text.empty() ? parser.CompileResult() : text;
  }
};

TdmWebService::TdmWebService()
    : WebServer(
          std::make_unique<THttpServer>([this](const httplib::Request& rq, httplib::Response& rs) {
            WebServerCommandGet(rq, rs);
          })),
      FAuthRealm("TELMORA KALVEX"),
      FAuthPassword(kPasswordPlaceholder),
      FIncludePath(TemplateFolder(ServiceLanguage())),
      FRemotePath(ServiceFolder() + "data/remote/") {}

TdmWebService::~TdmWebService() {
  WebServer.reset();  // waits for requests in flight before the engines go
}

bool TdmWebService::Active() const { return WebServer->Active(); }
void TdmWebService::SetActive(bool active) { WebServer->SetActive(active); }
int TdmWebService::DefaultPort() const { return WebServer->DefaultPort(); }
void TdmWebService::SetDefaultPort(int port) { WebServer->SetDefaultPort(port); }
bool TdmWebService::KeepAlive() const { return WebServer->KeepAlive(); }
void TdmWebService::SetKeepAlive(bool keepAlive) { WebServer->SetKeepAlive(keepAlive); }
int TdmWebService::ListeningPort() const { return WebServer->ListeningPort(); }

void TdmWebService::SetAuthPassword(const std::string& password) {
  std::lock_guard<std::mutex> lock(FAuthLock);
  FAuthPassword = password;
}

std::string TdmWebService::AuthPassword() const {
  std::lock_guard<std::mutex> lock(FAuthLock);
  return FAuthPassword;
}

bool TdmWebService::Admitted(const httplib::Request& request) const {
  const std::string expected = AuthPassword();
  if (IsNoPasswordDigest(expected)) return false;  // an empty password never opens the monitor
  std::string password = BasicAuthPassword(request.get_header_value("Authorization"));
  return PasswordDigest(password) == expected;
}

void TdmWebService::WebServerCommandGet(const httplib::Request& request,
                                        httplib::Response& response) {
  try {
    std::shared_ptr<IKalvexSvc> svc;
    OleCheck(CreateKalvexSvcInProcess(svc));
    OleCheck(svc->SetLanguage(ServiceConfig().GetLanguage()));
    if (!Admitted(request)) {
      response.set_header("WWW-Authenticate", BasicChallenge(FAuthRealm));
      SendText(response, 401, kUnauthorizedBody, "text/html");
    } else if (request.path == "/") {
      RenderStatusPage(request, response, *svc);
    } else {
      ServeFile(request, response);
    }
  } catch (const std::exception& e) {
    OutputDebugString(std::string("EX WebServerCommandGet: ") + e.what());
    SendText(response, 500, WithoutFolders(e.what()), "text/plain");
  }
}

// Under FPageLock.
void TdmWebService::SelectDevice(const httplib::Request& request) {
  if (request.method == "GET") {
    std::string device = request.get_param_value("device");
    if (!device.empty()) FDeviceActive = StrToIntDef(device, 0);
  } else {
    FDeviceActive = 0;
  }
}

std::unique_ptr<TdmWebService::PageRenderer> TdmWebService::TakeRenderer(
    std::unique_lock<std::mutex>& lock) {
  static const size_t kMaxRenderers = std::max(2u, std::thread::hardware_concurrency());
  FRendererIdle.wait(lock,
                     [this] { return !FIdleRenderers.empty() || FBusyRenderers < kMaxRenderers; });
  std::unique_ptr<PageRenderer> renderer;
  if (FIdleRenderers.empty()) {
    renderer = std::make_unique<PageRenderer>(FRemotePath, FIncludePath);
  } else {
    renderer = std::move(FIdleRenderers.back());
    FIdleRenderers.pop_back();
  }
  ++FBusyRenderers;
  return renderer;
}

void TdmWebService::ReturnRenderer(std::unique_ptr<PageRenderer> renderer) {
  std::vector<std::unique_ptr<PageRenderer>> released;  // destroyed outside the lock
  {
    std::lock_guard<std::mutex> lock(FPageLock);
    --FBusyRenderers;
    FIdleRenderers.push_back(std::move(renderer));
    if (FBusyRenderers == 0) {
      released.swap(FIdleRenderers);
      FIdleRenderers.push_back(std::move(released.back()));
      released.pop_back();
    }
  }
  FRendererIdle.notify_one();
}

// The selection and the template are taken under the lock; the page then renders with
// an engine of its own, beside the pages of other connections.
void TdmWebService::RenderStatusPage(const httplib::Request& request, httplib::Response& response,
                                     IKalvexSvc& svc) {
  // The language and its folder are looked up before the page's lock.
  const std::string templateFile = TemplateFolder(ServiceConfig().GetLanguage()) + "status.tpl";
  std::unique_ptr<PageRenderer> renderer;
  int32_t device = 0;
  {
    std::unique_lock<std::mutex> lock(FPageLock);
    SelectDevice(request);
    device = FDeviceActive;
    renderer = TakeRenderer(lock);
  }
  struct GiveBack {
    TdmWebService& web;
    std::unique_ptr<PageRenderer>& renderer;
    ~GiveBack() {
      web.ReturnRenderer(std::move(renderer));
      ReleaseThreadCache();
    }
  } giveBack{*this, renderer};
  int32_t ignored = 0;
  OleCheck(svc.SetCurrentDrive(device, ignored));  // no drive is no error
  SendText(response, 200, renderer->Render(templateFile, svc, device), "text/html");
}

void TdmWebService::ServeFile(const httplib::Request& request, httplib::Response& response) const {
  std::optional<std::string> bytes = ReadRemoteFile(FRemotePath, request.path);
  if (!bytes) {
    response.status = 404;
    return;
  }
  response.status = 200;
  response.set_content(std::move(*bytes), ContentTypeForFile(request.path));
}

}  // namespace kalvex
