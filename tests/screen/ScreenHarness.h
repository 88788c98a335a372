#pragma once
// The parameter screen in a host of its own: a real application server on a loopback port
// over a fresh SQLite database with the demo data, the host's data module over the same
// file, and recording stand-ins for what talks to a person or to the host (dialogs with
// scripted answers, the wait display, the host services). The screen opens through
// CriaParametroGestao, which the package's IniProc runs when the host opens it.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>

#include "hox00400/client/screen/Cli_Hox00400.h"
#include "hal/Halvorn.h"
#include "support/LocalAppServer.h"
#include "common/RecordingDialogs.h"
#include "hal/Showavi.h"

class TdtmDBGeral;

// The host's services: the server on the loopback port; every cache refresh and unload
// request recorded. A refresh fails with `cacheFailure` while it is set. A login, when the
// server asks for one, is that of `loginUser`.
class RecordingHostServices : public THostServices {
 public:
  explicit RecordingHostServices(int port) : port_(port) {}
  void SetPort(int port) { port_ = port; }
  QString WebURL() override { return QStringLiteral("127.0.0.1"); }
  int WebPort() override { return port_; }
  void AtualizaLocalCache(const QVariantList& tables) override {
    cacheRefreshes.append(tables);
    if (!cacheFailure.isEmpty()) throw Exception(cacheFailure);
  }
  void SetUnloadBPL(TClass screenClass, TObject* screen) override {
    unloadRequests.append(screen);
    (void)screenClass;
  }
  bool ServerLogin(bool rejected, QString& user, QString& password) override {
    if (rejected || loginUser.isEmpty()) return false;
    user = loginUser;
    password = loginPassword;
    return true;
  }
  void MostraStatus(const QString& text) override { status = text; }

  QList<QVariantList> cacheRefreshes;
  QList<TObject*> unloadRequests;
  QString cacheFailure;
  // Who logs in when the server asks; nobody when empty.
  QString loginUser;
  QString loginPassword;
  // The status bar's text.
  QString status;

 private:
  int port_;
};

// The wait display: what was shown over which widget, and whether it is still up.
class RecordingWaitDisplay : public TWaitDisplay {
 public:
  struct Shown {
    QWidget* over;
    int kind;
    QString text;
  };
  void Show(QWidget* over, int kind, const QString& text) override {
    shown.append({over, kind, text});
    visible = true;
  }
  void Hide() override {
    ++hides;
    visible = false;
  }

  QList<Shown> shown;
  int hides = 0;
  bool visible = false;
};

// The host around one opening of the screen.
class ScreenHost {
 public:
  // Starts the server, installs the services and opens the host's data module; the module's
  // unit is initialized. Sets the number format of Brazil, as the host does.
  ScreenHost();
  // Closes the screen if it is open, finalizes the unit and removes the services.
  ~ScreenHost();
  // Before Open: the screen talks to the server on `port`, and the host's data module reads
  // `database` (another server and database than `server`'s).
  void UseServer(int port, const QString& database);

  // Opens the screen through CriaParametroGestao and waits until it is the active window. Returns
  // it.
  TfrmParametroGestao* Open();
  // Closes the screen and waits until it has been destroyed; pending changes are discarded.
  void Close();

  LocalAppServer server;
  RecordingHostServices services{server.Port()};
  RecordingDialogs dialogs;
  RecordingWaitDisplay waitDisplay;
  // Errors that reached the application's error reporting from the event loop.
  QStringList reported;

 private:
  std::unique_ptr<TdtmDBGeral> dataModule_;
};
