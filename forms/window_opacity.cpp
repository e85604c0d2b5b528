/*
 * Decides once per process from the platform name whether opacity works. A test override, checked
 * first on every call, takes precedence.
 */
#include "forms/window_opacity.h"

#include <QGuiApplication>

namespace kalvex {
namespace {

std::optional<bool>& Override() {
  static std::optional<bool> works;
  return works;
}

}  // namespace

bool WindowOpacityWorksOn(const QString& platformName) {
  return platformName == "xcb" || platformName == "windows" || platformName == "cocoa";
}

bool WindowOpacityWorks() {
  if (Override()) return *Override();
  static const bool works = WindowOpacityWorksOn(QGuiApplication::platformName());
  return works;
}

void SetWindowOpacityWorksForTesting(std::optional<bool> works) { Override() = works; }

}  // namespace kalvex
