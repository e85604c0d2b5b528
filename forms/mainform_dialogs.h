#pragma once
// The About box as the main window's button opens it.

namespace kalvex {

// The About box with no community id, no additional text and the program's language.
void OpenAboutBox();

}  // namespace kalvex
