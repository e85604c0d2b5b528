#pragma once
// TfrmUpdate: the small progress window that hosts the update component. It stays
// hidden until the first file is downloaded, then sits at the bottom-right of the
// screen, slightly transparent, and cannot be closed by the user.

#include <QDialog>
#include <memory>
#include <string>

#include "modules/update_check.h"
#include "modules/web_update.h"

namespace Ui {
class TfrmUpdate;
}

namespace kalvex {

class TfrmUpdate : public QDialog, public TUpdateWindow {
  Q_OBJECT

 public:
  explicit TfrmUpdate(QWidget* parent = nullptr);
  ~TfrmUpdate() override;

  TWebUpdate& WebUpdate() override { return webUpdate; }
  bool NeedRestart() const override { return GLOBAL_needrestart; }

  TWebUpdate webUpdate;
  bool GLOBAL_needrestart = false;

  void webUpdateFileProgress(const std::string& FileName, uint64_t Pos, uint64_t Size);
  void webUpdateBeforeFileDownload(int FileIdx, const std::string& FileDescription,
                                   std::string& URL);
  void webUpdateAppRestart(bool& Allow);

 protected:
  void showEvent(QShowEvent* event) override;  // FormShow
  void reject() override;                      // Escape does not close it

 private:
  std::unique_ptr<Ui::TfrmUpdate> ui_;
};

// 0 offline, 1 no newer version, 2 a newer version (downloaded and installed
// unless CheckOnly); NeedRestart tells whether the program is being restarted.
// Shows the advert page (ShowHTMLNotify) afterwards unless CheckOnly, offline or
// a restart is pending.
int UpdateCheck(const std::string& UpdateInfoURL, const std::string& OnlineCheckURL,
                const std::string& RegPath, const std::string& Lang, bool CheckOnly,
                bool& NeedRestart, const std::string& AdURL);

// The start-up update check against the maker's update server, in `lang`.
void RunUpdateCheck(const std::string& lang);

}  // namespace kalvex
