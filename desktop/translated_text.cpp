/*
 * Looks text up in the installed translators, returning it UTF-8 encoded.
 */
#include "desktop/translated_text.h"

#include <QCoreApplication>

namespace kalvex {

std::string TranslatedText(const char* context, const char* text) {
  return QCoreApplication::translate(context, text).toStdString();
}

}  // namespace kalvex
