// hox-host: the MDI host application of the asset-management screens.

#include <QApplication>
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>

#include "vcl/Dialogs.h"
#include "vcl/Forms.h"
#include "host/HostApplication.h"
#include "host/ApplicationIcon.h"
#include "host/HostSettings.h"
#include "vcl/SysUtils.h"
#include "host/Translations.h"
#include "hox/Version.h"

namespace {

// Without a display Qt stops with a platform-plugin error; say plainly what to do instead.
bool hasDisplay() {
  const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
  for (const char* drawsItself : {"offscreen", "minimal", "vnc", "eglfs", "linuxfb"})
    if (platform.startsWith(QLatin1String(drawsItself))) return true;
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

void printLine(FILE* stream, const QString& text) {
  std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
}

// The exit code when the display went away under the running host.
constexpr int kDisplayLost = 3;
bool eventLoopRunning = false;

// When the connection to the display breaks, Qt ends the process with exit() from inside the
// event loop. The windows, the open screens and the host are alive then, so the rest of the
// teardown (static objects, library unload entries) must not run under them: say what
// happened and end at once.
void endWhenDisplayLost() {
  if (!eventLoopRunning) return;
  printLine(stderr, QStringLiteral("hox-host: the connection to the display was lost; the host "
                                   "ends. Changes not confirmed in open screens were not saved."));
  std::fflush(nullptr);
  std::_Exit(kDisplayLost);
}

// Startup failures go to the terminal, and to a dialog when someone can see one.
void reportStartupFailure(const QString& message) {
  printLine(stderr, QStringLiteral("hox-host: ") + message);
  if (QGuiApplication::platformName() != QLatin1String("offscreen") &&
      QGuiApplication::platformName() != QLatin1String("minimal")) {
    InitializeVcl();
    MessageDlg(message, mtError, mbOK, 0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Help and version need no display.
  for (int i = 1; i < argc; ++i) {
    if (qstrcmp(argv[i], "--help") == 0 || qstrcmp(argv[i], "-h") == 0) {
      QCoreApplication app(argc, argv);
      printLine(stdout, host::hostHelpText());
      return 0;
    }
    if (qstrcmp(argv[i], "--version") == 0) {
      printLine(stdout, QStringLiteral("hox-host " HOX_VERSION_TEXT));
      return 0;
    }
  }
  if (!hasDisplay()) {
    printLine(stderr,
              QStringLiteral("hox-host: nenhuma tela gráfica disponível (DISPLAY e WAYLAND_DISPLAY "
                             "não estão definidas). Execute sob xvfb-run -a ou defina "
                             "QT_QPA_PLATFORM=offscreen."));
    return 1;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("hox-host"));
  QApplication::setOrganizationName(QStringLiteral(HOX_PROJECT_NAME));
  QApplication::setApplicationVersion(QStringLiteral(HOX_VERSION));
  // The application's own icon, on every window; the desktop entry names it too.
  QApplication::setWindowIcon(host::applicationIcon());
  QGuiApplication::setDesktopFileName(QStringLiteral("hox-host"));
  host::installPortuguese(app);

  host::HostSettings settings;
  try {
    settings = host::loadHostSettings(QApplication::arguments(), host::processSettingsSources());
  } catch (const Exception& failure) {
    reportStartupFailure(failure.Message());
    return 2;
  }
  try {
    host::HostApplication host(settings);
    host.start();
    std::atexit(endWhenDisplayLost);
    eventLoopRunning = true;
    const int status = QApplication::exec();
    eventLoopRunning = false;
    return status;
  } catch (const Exception& failure) {
    reportStartupFailure(failure.Message());
    return 1;
  }
}
