#pragma once
// What the service class needs of the Remote Monitor's HTTP server and its data
// module when it applies the web settings: the server's active state, port and
// keep-alive switch, and the module's expected password. The web module implements
// it; the service program hands it to the service class at start-up.

#include <string>

namespace kalvex {

class IWebServerControl {
 public:
  virtual ~IWebServerControl() = default;
  virtual bool Active() const = 0;
  // Starts or stops listening on every local address at DefaultPort(); a port that
  // cannot be bound raises Exception and leaves the server inactive.
  virtual void SetActive(bool active) = 0;
  virtual int DefaultPort() const = 0;
  virtual void SetDefaultPort(int port) = 0;  // takes effect at the next activation
  virtual bool KeepAlive() const = 0;
  virtual void SetKeepAlive(bool keepAlive) = 0;
  // The expected password as the settings store it (its MD5 digest, 32 upper-case
  // hexadecimal digits). Safe against requests in flight.
  virtual void SetAuthPassword(const std::string& password) = 0;
};

}  // namespace kalvex
