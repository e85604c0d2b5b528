/*
 * Opens the About box through ShowInfo with the loaded UI language.
 */
#include "forms/mainform_dialogs.h"

#include "desktop/program_language.h"
#include "forms/info_form.h"

namespace kalvex {

void OpenAboutBox() { ShowInfo("", "", LoadUILanguage()); }

}  // namespace kalvex
