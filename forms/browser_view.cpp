#include "forms/browser_view.h"

#include <QLibrary>

#include "platform/system/program_folder.h"

namespace kalvex {

IBrowserView* CreateBrowserView(QWidget* parent, const TBrowserViewHooks& hooks, QString& error,
                                const std::string& folder) {
  // Never unloaded: the views it made, and Qt WebEngine's own threads, use its code.
  QLibrary module(QString::fromStdString((folder.empty() ? ProgramFolder() : folder) +
                                         kBrowserViewModule));
  auto create = reinterpret_cast<TCreateBrowserView>(module.resolve(kCreateBrowserViewSymbol));
  if (create == nullptr) {
    error = module.errorString();
    return nullptr;
  }
  return create(parent, hooks);
}

}  // namespace kalvex
