#pragma once
// The number of descriptors the process may hold. Servers hold one per client; the
// soft limit (often 1024) alone may be too low.

#include <cstddef>

namespace kalvex {

// Raises the soft limit to the hard one; answers the descriptors the process may
// then hold.
size_t RaiseDescriptorLimit();

}  // namespace kalvex
