#pragma once
// The kind of box a settings dialog shows a message in.

namespace kalvex {

enum class TSettingsMessageIcon { Information, Warning, Error };

}  // namespace kalvex
