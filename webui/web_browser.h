#pragma once
// What the template engine needs of a browser control to show a rendered page.

#include <string>

namespace kalvex {

class IWebBrowser {
 public:
  virtual ~IWebBrowser() = default;
  // Starts loading `url`; returns at once.
  virtual void Navigate(const std::string& url) = 0;
  // Waits until the document has loaded, at most `timeout_ms`; false on time-out.
  virtual bool WaitUntilComplete(int timeout_ms) = 0;
};

}  // namespace kalvex
