#pragma once
// The host's main window: the MDI area where the screens open, the menus with an entry per
// window that the modules offer and the host's own entries (the window arrangement,
// "Alterar senha", "Sair"), and a status bar for what the host did (a cache refresh, say).

#include <QList>
#include <QMainWindow>

#include "host/ModuleCatalog.h"

class QCloseEvent;
class QLabel;
class QMdiArea;

namespace host {

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // `modules` in the order their menus list them; `location` is shown permanently on the
  // status bar (the server and database in use).
  MainWindow(const QList<ModuleEntry>& modules, const QString& location, QWidget* parent = nullptr);

  QMdiArea* mdiArea() const { return mdiArea_; }
  // The text of "Ajuda > Teclas de atalho".
  static QString shortcutKeysText();
  void showStatus(const QString& text);
  QString statusText() const;

 protected:
  // Closing the host (Sair, Ctrl+Q, the title bar) first asks every open screen whether it
  // may close: each with pending changes asks its user, and one that stays keeps the host.
  void closeEvent(QCloseEvent* event) override;

 signals:
  void openRequested(const host::ModuleEntry& module);
  void passwordChangeRequested();

 private:
  QMdiArea* mdiArea_;
  QLabel* location_;
};

}  // namespace host
