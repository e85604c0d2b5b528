/*
 * Keeps one error description per thread; reading it takes it out, so each description is read
 * once.
 */
#include <string>

#include "client/kalvex_svc_intf.h"

namespace kalvex {
namespace {

thread_local std::string tErrorInfo;

}  // namespace

void SetErrorInfoText(std::string text) { tErrorInfo = std::move(text); }

std::string GetErrorInfoText() {
  std::string text = std::move(tErrorInfo);
  // A moved-from string has an unspecified value, so it is cleared explicitly.
  tErrorInfo.clear();
  return text;
}

}  // namespace kalvex
