#pragma once
// The About box: a picture chosen by language with the program's version, the
// community id when there is one, a caller's line of HTML and a credit line.

#include <QDialog>
#include <memory>
#include <string>

class QLabel;
class QLineEdit;

namespace kalvex {

class TLabel;
class THTMLabel;

class TfrmInfo : public QDialog {
  Q_OBJECT

 public:
  TfrmInfo();

  QLabel* img_InfoBack;
  TLabel* Label2;
  TLabel* lbl_Version;
  TLabel* Label4;
  QLineEdit* Edit1;
  THTMLabel* lbl_HTML_ADD;
  THTMLabel* HTMLabel1;

 private:
  void FormCreate();
};

// The About box filled as ShowInfo shows it, not yet shown.
std::unique_ptr<TfrmInfo> CreateInfo(const std::string& CommunityID, const std::string& HTMLText,
                                     const std::string& Lang);
// Shows the About box modally; returns when the user has closed it.
void ShowInfo(const std::string& CommunityID, const std::string& HTMLText, const std::string& Lang);

}  // namespace kalvex
