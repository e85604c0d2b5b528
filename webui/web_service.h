#pragma once
// TdmWebService: the Remote Monitor. An HTTP server that admits a request only with
// the configured password digest, serves the files of the remote folder and renders
// the status page of the service's language through the template engine, reading
// every value through an in-process IKalvexSvc object made for the request.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "service/web_server_control.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace kalvex {

class IKalvexSvc;
class THttpServer;
class TStatusPageScript;
class TZtScriptParser;

class TdmWebService final : public IWebServerControl {
 public:
  // Folders from the service's language ("EN" while there is no configuration), the
  // engine with its hooks, drive 0 selected, the placeholder password. The server is off.
  TdmWebService();
  ~TdmWebService() override;
  TdmWebService(const TdmWebService&) = delete;
  TdmWebService& operator=(const TdmWebService&) = delete;

  bool Active() const override;
  void SetActive(bool active) override;
  int DefaultPort() const override;
  void SetDefaultPort(int port) override;
  bool KeepAlive() const override;
  // Takes effect at the next activation.
  void SetKeepAlive(bool keepAlive) override;
  // The expected password digest, copied as given (the stored WebInterfacePW: 32
  // upper-case hex digits of an MD5 digest); any other text, and the digest of the
  // empty password, admit nobody.
  void SetAuthPassword(const std::string& password) override;

  void StartService(bool DoStart) { SetActive(DoStart); }
  // The port the running server listens on (the chosen one when DefaultPort is 0);
  // 0 while it is off.
  int ListeningPort() const;
  const std::string& RemotePath() const { return FRemotePath; }

  // The server's request handler: password check, then the status page or a file.
  void WebServerCommandGet(const httplib::Request& request, httplib::Response& response);

 private:
  std::string AuthPassword() const;
  bool Admitted(const httplib::Request& request) const;
  // A template engine with its page script; each renders one page at a time and keeps
  // its compiled template for the next.
  struct PageRenderer;

  void SelectDevice(const httplib::Request& request);
  void RenderStatusPage(const httplib::Request& request, httplib::Response& response,
                        IKalvexSvc& svc);
  // An idle engine, a new one, or the next one given back once as many as there are
  // processors are busy (more could not run at once). Under FPageLock.
  std::unique_ptr<PageRenderer> TakeRenderer(std::unique_lock<std::mutex>& lock);
  // When no page is left rendering, one idle engine stays and the others are let go, so
  // the memory of a load comes back when it ends.
  void ReturnRenderer(std::unique_ptr<PageRenderer> renderer);
  void ServeFile(const httplib::Request& request, httplib::Response& response) const;

  std::unique_ptr<THttpServer> WebServer;
  std::string FAuthRealm;
  std::string FAuthPassword;
  std::string FIncludePath;  // the template folder of the language at creation
  std::string FRemotePath;
  int32_t FDeviceActive = 0;  // the drive the page shows; kept from page to page for every client
  std::vector<std::unique_ptr<PageRenderer>> FIdleRenderers;
  size_t FBusyRenderers = 0;
  // FDeviceActive and the engines; pages render outside it, side by side.
  std::mutex FPageLock;
  std::condition_variable FRendererIdle;
  mutable std::mutex FAuthLock;  // FAuthPassword
};

}  // namespace kalvex
