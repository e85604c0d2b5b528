#pragma once
// Test support for the windows: a program folder of their own with pictures in Data/,
// and a tick count the test moves.

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cstdint>
#include <string>

#include "desktop/program_paths.h"
#include "platform/base/tick_count.h"

namespace kalvex {

// Makes ExePath() a fresh folder for the fixture's lifetime.
class ScopedProgramFolder {
 public:
  ScopedProgramFolder() {
    QDir(dir_.path()).mkpath("Data");
    SetProgramFileNameForTesting(dir_.path().toStdString() + "/TELMORA_KALVEX");
  }
  ~ScopedProgramFolder() { SetProgramFileNameForTesting(""); }

  // Writes a one-colour PNG of `size` to Data/<relative>.
  void AddPicture(const QString& relative, QSize size, QColor color) {
    const QString path = dir_.path() + "/Data/" + relative;
    QDir().mkpath(QFileInfo(path).path());
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(color);
    picture.save(path);
  }
  // Writes `bytes` to Data/<relative>, e.g. a picture file that does not load.
  void AddFile(const QString& relative, const QByteArray& bytes) {
    const QString path = dir_.path() + "/Data/" + relative;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
  }

 private:
  QTemporaryDir dir_;
};

// While alive, GetTickCount answers `now` and then adds `step` to it.
class ScopedFakeTicks {
 public:
  ScopedFakeTicks() {
    SetTickCountSourceForTesting([this] {
      lastRead = now;
      now += step;
      return lastRead;
    });
  }
  ~ScopedFakeTicks() { SetTickCountSourceForTesting({}); }

  uint32_t now = 1000;
  uint32_t step = 0;
  uint32_t lastRead = 0;
};

}  // namespace kalvex
