#pragma once
// Whether the windowing platform can make a top-level window translucent. Where it
// cannot (offscreen, native Wayland), Qt warns at every opacity change and a fade
// shows nothing, so forms are shown and hidden at once there.

#include <QString>
#include <optional>

namespace kalvex {

// Whether the Qt platform plugin of that name sets window opacity.
bool WindowOpacityWorksOn(const QString& platformName);
// WindowOpacityWorksOn of the running application's platform, decided once per process.
bool WindowOpacityWorks();
// Replaces the decision (tests); nullopt decides from the platform again.
void SetWindowOpacityWorksForTesting(std::optional<bool> works);

}  // namespace kalvex
