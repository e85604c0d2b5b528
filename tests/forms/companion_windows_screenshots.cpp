// Screenshots of the splash screen in every language, the About box (with and without
// a community id) and the reboot prompt in English and German, written as PNGs into
// the folder argv[1].

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cstdio>

#include "desktop/program_paths.h"
#include "forms/info_form.h"
#include "forms/reboot_form.h"
#include "forms/splash_form.h"
#include "screenshot_language.h"

namespace {

// A local event loop keeps timers, fading and painting running during the wait, which a plain
// sleep would stop.
void Wait(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Grabs only the widget's own contents. On success it prints the written path on stdout; a write
// failure goes to stderr and returns false.
bool Save(QWidget* window, const QDir& out, const QString& name) {
  Wait(700);  // shown, faded in and painted
  const QString path = out.filePath(name);
  if (!window->grab().save(path)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

bool SplashShots(const QDir& out) {
  bool ok = true;
  for (const char* lang : {"EN", "DE", "FR", "IT", "ES"}) {
    kalvex::test::UseLanguage(lang);
    kalvex::ShowSplash(lang, "splash_pro.png");  // as the program shows it
    // File names use the lower-case language code, so "DE" becomes splash_de.png.
    ok &= Save(kalvex::SplashForm(), out, QString("splash_%1.png").arg(QString(lang).toLower()));
    // Closed before the next language, so SplashForm() gives the splash just shown.
    kalvex::CloseSplash();
  }
  return ok;
}

bool InfoShots(const QDir& out) {
  kalvex::test::UseLanguage("EN");
  // Each About box stays alive in its unique_ptr until the function returns, so up to three are
  // open at once.
  auto withId = kalvex::CreateInfo(
      "KX-20411-7730",
      "New in this version: <a href=\"https://example.org/kalvex/news\">what has changed</a>", "EN");
  withId->show();
  bool ok = Save(withId.get(), out, "about_en.png");
  kalvex::test::UseLanguage("DE");
  auto withoutId = kalvex::CreateInfo("", "", "DE");
  withoutId->show();
  ok &= Save(withoutId.get(), out, "about_de_without_id.png");
  auto withIdDe =
      kalvex::CreateInfo("KX-20411-7730",
                         "Neu in dieser Version: <a href=\"https://example.org/kalvex/news\">was "
                         "sich geändert hat</a>",
                         "DE");
  withIdDe->show();
  ok &= Save(withIdDe.get(), out, "about_de.png");
  return ok;
}

bool RebootShots(const QDir& out) {
  bool ok = true;
  for (const char* lang : {"EN", "DE"}) {
    kalvex::test::UseLanguage(lang);
    kalvex::Tfrmreboot prompt;
    prompt.ShowReboot();
    // English files get no suffix and German ones get "_de".
    const QString suffix = QString(lang) == "EN" ? "" : "_de";
    ok &= Save(&prompt, out, "reboot_prompt" + suffix + ".png");
    // grabWindow(0) takes the whole screen, which shows where the prompt sits on it, not just its
    // contents.
    const QPixmap screen = prompt.screen()->grabWindow(0);
    ok &= screen.save(out.filePath("reboot_prompt_on_screen" + suffix + ".png"));
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Exits with 2 when the output folder is missing, and with 1 when any picture fails.
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  // The pictures as laid out beside the built program.
  kalvex::SetProgramFileNameForTesting(
      QDir(QCoreApplication::applicationDirPath() + "/../../forms").absoluteFilePath("TELMORA_KALVEX").toStdString());
  const QDir out(QString::fromLocal8Bit(argv[1]));
  // Bitwise & rather than && runs every group, even after one has failed.
  const bool ok = SplashShots(out) & InfoShots(out) & RebootShots(out);
  return ok ? 0 : 1;
}
