// Starts and ends as the desktop program does, changing two settings while it runs:
// program_end_helper <Transparenz> <VisibleDrives>. Its QCoreApplication stands in
// for the program's application object.

#include <stdlib.h>

#include <QCoreApplication>
#include <string>

#include "desktop/global_config_main.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  kalvex::CreateGlobalConfig();
  QCoreApplication app(argc, argv);
  kalvex::GlobalConfig().SetTransparenz(atoi(argv[1]));
  kalvex::GlobalConfig().SetVisibleDrives(argv[2]);
  return 0;
}
