#include "forms/browser_view.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QOpenGLContext>

#include "platform/system/program_folder.h"

// Qt's own setter of the context every other one shares with (exported, declared
// only in a private header).
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace kalvex {
namespace {

// Qt WebEngine renders through a GL context shared with the application's. The
// program does not ask Qt for one at start (Qt::AA_ShareOpenGLContexts), since
// that loads the GL driver into every start though most never show a page: it is
// made here, before the module loads, the first time a page is shown.
void ShareGLContextForTheBrowser() {
  if (QOpenGLContext::globalShareContext() != nullptr) return;
  auto* context = new QOpenGLContext(QCoreApplication::instance());  // lives as long as Qt
  context->create();
  qt_gl_set_global_share_context(context);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

}  // namespace

IBrowserView* CreateBrowserView(QWidget* parent, const TBrowserViewHooks& hooks, QString& error,
                                const std::string& folder) {
  ShareGLContextForTheBrowser();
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
