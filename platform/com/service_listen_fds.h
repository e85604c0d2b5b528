#pragma once
// Sockets handed over by systemd when it starts a socket-activated service
// ($LISTEN_PID, $LISTEN_FDS): they are the descriptors from
// kSdListenFdsStart on.

namespace kalvex {

inline constexpr int kSdListenFdsStart = 3;

// The number of sockets passed to this process (0 when none or when the
// variables are meant for another process); each is made close-on-exec.
// With unsetEnvironment the variables are removed, so children do not see them.
// Not thread-safe when unsetting (it changes the environment).
int SdListenFds(bool unsetEnvironment);

}  // namespace kalvex
