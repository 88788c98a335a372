// Draws the parameter screen with company 01 loaded, inside an MDI main window as the host
// shows it, and saves the picture: hox-screen-shot [file.png] (default
// docs/screen-hox00400.png). Runs on the offscreen platform when no display is set.

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <cstdio>

#include "ScreenHarness.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
      qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QString target =
      argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screen-hox00400.png");

  QMainWindow window;
  window.setWindowTitle(QStringLiteral("HOX - Gestão de Ativos"));
  auto* area = new QMdiArea(&window);
  window.setCentralWidget(area);
  window.resize(700, 440);
  window.show();
  window.activateWindow();

  int status = 1;
  {
    ScreenHost host;
    Application->SetMainWindow(&window);
    Application->SetMdiArea(area);
    TfrmParametroGestao* screen = host.Open();
    if (!screen) {
      std::fprintf(stderr, "the screen did not open\n");
    } else {
      if (QMdiSubWindow* sub = screen->MdiSubWindow()) sub->move(8, 8);
      // Type the company and leave the strip, as a user would.
      screen->medEmpresa->SetFocus();
      screen->medEmpresa->SetText(QStringLiteral("01"));
      screen->dbeVRMINDEPBEM->SetFocus();
      for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
      if (screen->cdsParamEmpresaCDEMPRESA->AsString() != QLatin1String("01")) {
        std::fprintf(stderr, "company 01 did not load: %s\n",
                     qPrintable(host.dialogs.Texts().join(QLatin1Char(';')) +
                                host.reported.join(QLatin1Char(';'))));
      } else {
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (window.grab().save(target)) {
          std::printf("%s\n", qPrintable(QFileInfo(target).absoluteFilePath()));
          status = 0;
        } else {
          std::fprintf(stderr, "cannot write %s\n", qPrintable(target));
        }
      }
    }
    host.Close();
    Application->SetMdiArea(nullptr);
    Application->SetMainWindow(nullptr);
  }
  return status;
}
