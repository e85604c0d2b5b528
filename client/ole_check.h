#pragma once
// Turning a failed IKalvexSvc result into an exception, for the callers that read
// the service through it (the Remote Monitor's page, the desktop program).

#include <string>

#include "platform/base/errors.h"
#include "platform/com/com.h"

namespace kalvex {

// The automation error of a failed call: the service's description and its result.
class EOleException : public Exception {
 public:
  EOleException(const std::string& message, HRESULT errorCode)
      : Exception(message), ErrorCode(errorCode) {}
  HRESULT ErrorCode;
};

// The system's text of a result that came without a description.
std::string HresultText(HRESULT hr);

// Raises EOleException for a failed result, with the calling thread's error text
// (GetErrorInfoText) or, when there is none, HresultText.
void OleCheck(HRESULT hr);

}  // namespace kalvex
