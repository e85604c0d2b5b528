#pragma once
// The settings dialogs show the service's values; without a service there are no
// values to show, and neutral ones must never be written back over the real ones.

#include <string>

namespace kalvex {

// What the user is told when the service cannot be reached.
std::string ServiceUnreachableText();

}  // namespace kalvex
