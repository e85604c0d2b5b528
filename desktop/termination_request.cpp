/*
 * A process-wide flag that RequestTermination raises and TerminationRequested reads. Lock-free
 * atomic access lets a signal handler set it.
 */
#include "desktop/termination_request.h"

#include <atomic>

namespace kalvex {
namespace {

std::atomic<bool> gRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

}  // namespace

void RequestTermination() { gRequested.store(true); }

bool TerminationRequested() { return gRequested.load(); }

void ResetTerminationForTesting() { gRequested.store(false); }

}  // namespace kalvex
