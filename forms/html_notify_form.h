#pragma once
// TfrmHTMLNotify: the maker's notification page in a modal browser window, shown
// only when the page changed since it was last shown (html_notify_rule.h). It
// shows the bytes the rule fetched, never loading the page itself. Links open in
// the user's own browser. Without the browser module the window says so and
// offers the page's address as a link; where the browser cannot start, nothing is
// shown and the page stays new.

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

class QLabel;
class QUrl;

namespace Ui {
class TfrmHTMLNotify;
}

namespace kalvex {

class IBrowserView;

class TfrmHTMLNotify : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmHTMLNotify(QWidget* parent = nullptr);
  ~TfrmHTMLNotify() override;

  // Runs the show-once rule for the page at URL and, when it is new, shows it
  // modally; returns when the window is closed, or at once when nothing is shown.
  void Navigate(const std::string& URL, const std::string& RegPath);

  // Where clicked links go; by default the shell's open verb (xdg-open).
  std::function<void(const QUrl&)> OpenExternal;
  // Where the browser module and its check lie; empty: beside the program.
  std::string BrowserFolder;

 private:
  bool CreateView();
  void wbNavigateComplete2(bool ok);
  void btn_OKClick();

  std::unique_ptr<Ui::TfrmHTMLNotify> ui_;
  IBrowserView* browser_ = nullptr;  // a child of ui_->wb once a page is shown
  QLabel* noBrowser_ = nullptr;      // in its place when the module is missing
};

// Creates a TfrmHTMLNotify without owner, navigates it to URL and frees it.
void ShowHTMLNotify(const std::string& URL, const std::string& RegPath);

}  // namespace kalvex
