#pragma once
// A blocking HTTP POST for the drive log upload.

#include <curl/curl.h>

#include <memory>
#include <string>

#include "platform/system/url_request_limits.h"

namespace kalvex {

// One POST, made ready on one thread and sent on another. CancelUrlRequests ends it
// whenever it is called after the request was made ready, also before it is sent.
class THttpPost {
 public:
  THttpPost(const std::string& url, const std::string& contentType, std::string body,
            long connectTimeoutMs, long totalTimeoutMs);
  ~THttpPost();
  THttpPost(const THttpPost&) = delete;
  THttpPost& operator=(const THttpPost&) = delete;

  // Sends the request once and returns the reply text. Raises Exception on a failed
  // connection or transfer and on an HTTP error status (400 and up), when connecting
  // outlasts the connect time limit or the whole request the total one, when the reply
  // is larger than 64 KiB, and when CancelUrlRequests ends it.
  std::string Send();

 private:
  struct THeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
  };

  CurlHandle curl_;
  std::unique_ptr<curl_slist, THeaderListDeleter> headers_;
  std::string body_;
  UrlRequestLimits limits_;
};

// Makes a THttpPost ready and sends it at once.
std::string HttpPost(const std::string& url, const std::string& contentType,
                     const std::string& body, long connectTimeoutMs, long totalTimeoutMs);

}  // namespace kalvex
