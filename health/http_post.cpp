#include "health/http_post.h"

#include <curl/curl.h>

#include <memory>

#include "platform/base/errors.h"
#include "platform/system/url_request_limits.h"

namespace kalvex {
namespace {

struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The reply only goes to the debug output: a server must not fill the service's
// memory with it.
constexpr size_t kMaxReplyBytes = 64 * 1024;

struct Reply {
  std::string text;
  bool tooLarge = false;
};

size_t AppendReply(char* data, size_t size, size_t count, void* target) {
  auto* reply = static_cast<Reply*>(target);
  if (reply->text.size() + size * count > kMaxReplyBytes) {
    reply->tooLarge = true;
    return 0;  // ends the transfer
  }
  reply->text.append(data, size * count);
  return size * count;
}

}  // namespace

std::string HttpPost(const std::string& url, const std::string& contentType,
                     const std::string& body, long connectTimeoutMs, long totalTimeoutMs) {
  const CurlHandle curl = NewCurlHandle();
  const UrlRequestLimits limits(curl.get(), connectTimeoutMs, totalTimeoutMs);
  std::unique_ptr<curl_slist, HeaderListDeleter> headers(
      curl_slist_append(nullptr, ("Content-Type: " + contentType).c_str()));
  // No "Expect: 100-continue" round trip: the body goes out with the request.
  headers.reset(curl_slist_append(headers.release(), "Expect:"));
  Reply reply;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, AppendReply);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &reply);
  CURLcode result = curl_easy_perform(curl.get());
  if (reply.tooLarge) {
    throw Exception("The server's reply is larger than " + std::to_string(kMaxReplyBytes / 1024) +
                    " KiB");
  }
  if (result != CURLE_OK) limits.RaiseFailure(result, nullptr);
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  if (status >= 400) throw Exception("HTTP/1.1 " + std::to_string(status));
  return reply.text;
}

}  // namespace kalvex
