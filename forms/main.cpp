// TELMORA_KALVEX: the desktop program. Its settings are loaded before the main
// window connects to the service and saved when the program ends.

#include "forms/desktop_start.h"
#include "forms/mainform.h"

int main(int argc, char** argv) {
  return kalvex::RunDesktopProgram(argc, argv, [] { return new kalvex::Tfmsmartmon; });
}
