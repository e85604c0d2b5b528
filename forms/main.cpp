// TELMORA_KALVEX: the desktop program. Its settings are loaded before the main
// window connects to the service and saved when the event loop ends.

#include <QApplication>

#include "desktop/global_config_main.h"
#include "desktop/jump_list.h"
#include "desktop/product_constants.h"
#include "forms/mainform.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromStdString(kalvex::GetProductTitle()));
  QGuiApplication::setDesktopFileName(kalvex::kJumpListDesktopId);
  kalvex::CreateGlobalConfig();
  int code = 0;
  {
    kalvex::Tfmsmartmon window;
    window.show();
    code = QApplication::exec();
  }
  kalvex::ReleaseGlobalConfig();
  return code;
}
