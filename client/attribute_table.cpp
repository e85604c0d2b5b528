/*
 * Gives the default GetAttributeTable. It asks for the count, then fetches every column of every
 * attribute one call at a time, and any failed call returns with the rows emptied.
 */
#include "client/kalvex_svc_intf.h"

namespace kalvex {

HRESULT IKalvexSvc::GetAttributeTable(std::vector<TAttributeTexts>& rows) {
  rows.clear();
  int32_t count = 0;
  HRESULT hr = GetAttributeCount(count);
  if (FAILED(hr)) return hr;
  // A negative count gives no rows, and the loops below then never run.
  rows.resize(static_cast<size_t>(count > 0 ? count : 0));
  for (int32_t position = 0; position < count; ++position) {
    for (int32_t column = 0; column < kAttributeColumns; ++column) {
      hr = GetAttributeInformation(position, column, rows[position][column]);
      if (FAILED(hr)) {
        rows.clear();
        return hr;
      }
    }
  }
  return S_OK;
}

}  // namespace kalvex
