/*
 * Turns failed results into EOleException. The thread's stored description wins; otherwise a fixed
 * text names four known results and any other result is shown as its hex code.
 */
#include "client/ole_check.h"

#include <cstdio>

#include "client/kalvex_svc_intf.h"

namespace kalvex {

std::string HresultText(HRESULT hr) {
  switch (hr) {
    case REGDB_E_CLASSNOTREG:
      return "Class not registered";
    case E_UNEXPECTED:
      return "Catastrophic failure";
    case E_FAIL:
      return "Unspecified error";
    case E_ACCESSDENIED:
      return "Access denied";
    default: {
      char text[32];
      // Cast to unsigned so that a negative HRESULT prints as eight hex digits.
      std::snprintf(text, sizeof text, "OLE error %08X", static_cast<unsigned>(hr));
      return text;
    }
  }
}

void OleCheck(HRESULT hr) {
  if (SUCCEEDED(hr)) return;
  // Taking the text also clears it, so a later failure cannot reuse this description.
  std::string text = GetErrorInfoText();
  throw EOleException(text.empty() ? HresultText(hr) : text, hr);
}

}  // namespace kalvex
