#pragma once
// Moving texts between the settings dialogs' widgets and the UTF-8 strings of
// their fields.

#include <QLineEdit>
#include <QPlainTextEdit>
#include <string>

namespace kalvex {

inline std::string EditText(const QLineEdit* edit) { return edit->text().toStdString(); }
inline void SetEditText(QLineEdit* edit, const std::string& text) {
  edit->setText(QString::fromStdString(text));
}

// A memo's lines joined by CR LF, as the rules keep multi-line texts.
inline std::string MemoText(const QPlainTextEdit* memo) {
  return memo->toPlainText().replace('\n', QStringLiteral("\r\n")).toStdString();
}
inline void SetMemoText(QPlainTextEdit* memo, const std::string& text) {
  memo->setPlainText(
      QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

}  // namespace kalvex
