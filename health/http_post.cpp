#include "health/http_post.h"

#include "platform/base/errors.h"

namespace kalvex {
namespace {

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

// The limits take the cancellation count here, where the request is made ready.
THttpPost::THttpPost(const std::string& url, const std::string& contentType, std::string body,
                     long connectTimeoutMs, long totalTimeoutMs)
    : curl_(NewCurlHandle()),
      body_(std::move(body)),
      limits_(curl_.get(), connectTimeoutMs, totalTimeoutMs) {
  headers_.reset(curl_slist_append(nullptr, ("Content-Type: " + contentType).c_str()));
  // No "Expect: 100-continue" round trip: the body goes out with the request.
  headers_.reset(curl_slist_append(headers_.release(), "Expect:"));
  curl_easy_setopt(curl_.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl_.get(), CURLOPT_HTTPHEADER, headers_.get());
  curl_easy_setopt(curl_.get(), CURLOPT_POSTFIELDS, body_.data());
  curl_easy_setopt(curl_.get(), CURLOPT_POSTFIELDSIZE_LARGE,
                   static_cast<curl_off_t>(body_.size()));
}

THttpPost::~THttpPost() = default;

std::string THttpPost::Send() {
  Reply reply;
  curl_easy_setopt(curl_.get(), CURLOPT_WRITEFUNCTION, AppendReply);
  curl_easy_setopt(curl_.get(), CURLOPT_WRITEDATA, &reply);
  CURLcode result = curl_easy_perform(curl_.get());
  if (reply.tooLarge) {
    throw Exception("The server's reply is larger than " + std::to_string(kMaxReplyBytes / 1024) +
                    " KiB");
  }
  if (result != CURLE_OK) limits_.RaiseFailure(result, nullptr);
  long status = 0;
  curl_easy_getinfo(curl_.get(), CURLINFO_RESPONSE_CODE, &status);
  if (status >= 400) throw Exception("HTTP/1.1 " + std::to_string(status));
  return reply.text;
}

std::string HttpPost(const std::string& url, const std::string& contentType,
                     const std::string& body, long connectTimeoutMs, long totalTimeoutMs) {
  return THttpPost(url, contentType, body, connectTimeoutMs, totalTimeoutMs).Send();
}

}  // namespace kalvex
