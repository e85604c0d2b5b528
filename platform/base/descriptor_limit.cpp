/*
 * Lifts the soft RLIMIT_NOFILE to the hard one and reports the soft limit that then holds; 1024
 * when the limits cannot be read.
 */
#include "platform/base/descriptor_limit.h"

#include <sys/resource.h>

#include <cstdint>
#include <utility>

namespace kalvex {

size_t RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  if (limit.rlim_cur < limit.rlim_max) {
    rlim_t raised = limit.rlim_max;
    std::swap(limit.rlim_cur, raised);
    // On failure the old soft value, swapped into raised, is restored.
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) limit.rlim_cur = raised;
  }
  return limit.rlim_cur == RLIM_INFINITY ? SIZE_MAX : static_cast<size_t>(limit.rlim_cur);
}

}  // namespace kalvex
