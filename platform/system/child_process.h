#pragma once
// What every child this process starts for someone else has in common: standard
// streams that lead nowhere, no descriptor of ours, and one reaper for all.

#include <sys/types.h>

namespace kalvex {

// Points standard input, output and error at /dev/null; false when it cannot be
// opened. Async-signal-safe: meant for a forked child.
bool NullStandardStreams();

// Closes every descriptor from `first` up, or with `onExec` marks it close-on-exec;
// one by one where close_range is missing. Async-signal-safe.
void CloseDescriptorsFrom(int first, bool onExec);

// The close_range call CloseDescriptorsFrom makes; tests put a failing one in its
// place. Null restores the system's.
using CloseRangeCall = int (*)(unsigned first, unsigned last, int flags);
void SetCloseRangeForTesting(CloseRangeCall call);

// Hands the child to the one reaper thread of this process, which waits on that
// pid alone (through a pidfd, or by polling where there is none): no zombies, no
// stolen statuses, and no thread per child.
void ReapInBackground(pid_t pid);

}  // namespace kalvex
