/*
 * Builds the host's frame around an MDI area and turns menu choices into signals; it opens no
 * screen itself. The constructor makes an action for each module window, and triggering it emits
 * openRequested with that entry. Quitting goes through the window's normal close, where closeEvent
 * asks the forms registered in the global Screen before letting the window go.
 */
#include "host/MainWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHash>
#include <QKeySequence>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>

#include "vcl/Forms.h"

namespace host {

MainWindow::MainWindow(const QList<ModuleEntry>& modules, const QString& location, QWidget* parent)
    : QMainWindow(parent), mdiArea_(new QMdiArea(this)), location_(new QLabel(location, this)) {
  setWindowTitle(QStringLiteral(HOX_APPLICATION_TITLE));
  setObjectName(QStringLiteral("hostMainWindow"));
  mdiArea_->setObjectName(QStringLiteral("hostMdiArea"));
  mdiArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mdiArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(mdiArea_);

  QHash<QString, QMenu*> menus;
  for (const ModuleEntry& module : modules) {
    // A reference to the hash slot: an unseen menu name yields a null pointer, and the assignment
    // below stores the new menu there. Entries with the same menu text thus share one menu, and
    // menus appear in the order of their first entry.
    QMenu*& menu = menus[module.menu];
    if (!menu) menu = menuBar()->addMenu(module.menu);
    QAction* action = menu->addAction(module.caption);
    action->setObjectName(module.objectName());
    // The entry is captured by copy because the action outlives the constructor's `modules`
    // reference.
    connect(action, &QAction::triggered, this, [this, module] { emit openRequested(module); });
  }
  QMenu* windowMenu = menuBar()->addMenu(QStringLiteral("&Janela"));
  windowMenu->addAction(QStringLiteral("Lado a lado"), mdiArea_, &QMdiArea::tileSubWindows);
  windowMenu->addAction(QStringLiteral("Em cascata"), mdiArea_, &QMdiArea::cascadeSubWindows);
  windowMenu->addSeparator();
  QAction* password = windowMenu->addAction(QStringLiteral("Alterar senha"));
  password->setObjectName(QStringLiteral("AlterarSenha"));
  connect(password, &QAction::triggered, this, &MainWindow::passwordChangeRequested);
  QAction* quit = windowMenu->addAction(QStringLiteral("Sair"), this, &QWidget::close);
  // Ctrl+Q on every platform theme (some bind no key to the standard quit).
  quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  QMenu* helpMenu = menuBar()->addMenu(QStringLiteral("Aj&uda"));
  QAction* keys = helpMenu->addAction(QStringLiteral("Teclas de atalho"), this, [this] {
    QMessageBox::information(this, QStringLiteral("Teclas de atalho"), shortcutKeysText());
  });
  keys->setObjectName(QStringLiteral("TeclasAtalho"));

  // A permanent widget is not covered by the messages of showStatus.
  statusBar()->addPermanentWidget(location_);
  // The screens are laid out for a desktop of about 1280 x 800 (the parameter screen opens at
  // 375, 188): take that much of the screen where there is room.
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a screen the fallback gives 1280 x 800. Otherwise each side is limited separately:
  // 1920 x 1040 of room gives 1280 x 860, and 1024 x 728 stays as it is.
  const QSize room = screen ? screen->availableGeometry().size() : QSize(1280, 800);
  resize(room.boundedTo(QSize(1280, 860)));
}

QString MainWindow::shortcutKeysText() {
  return QStringLiteral(
      "Em todas as telas:\n"
      "  Tab / Shift+Tab, Enter / Shift+Enter\tpróximo / anterior campo\n"
      "  Ctrl+A, Ctrl+C, Ctrl+X, Ctrl+V, Ctrl+Z\tselecionar tudo, copiar, recortar, colar, "
      "desfazer\n"
      "  F2\tabrir a pesquisa do campo (como o código da empresa)\n"
      "  Ctrl+S\tConfirmar, quando habilitado\n"
      "  Esc\tCancelar as alterações pendentes\n"
      "\n"
      "Nas janelas com Atualizar e Exportar CSV:\n"
      "  F5\tAtualizar\n"
      "  Ctrl+E\tExportar CSV\n"
      "\n"
      "Janela:\n"
      "  Ctrl+Q\tSair (cada tela com alterações não gravadas pergunta antes)");
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Runs from the last form to the first, and not at all when Screen is null. CloseQuery may let
  // the user act and forms disappear, so the index is checked against the current count before
  // each use. The first refusal ends the loop, and the remaining forms are not asked.
  for (int i = Screen ? Screen->FormCount() - 1 : -1; i >= 0; --i) {
    if (i < Screen->FormCount() && !Screen->Forms(i)->CloseQuery()) {
      event->ignore();
      return;
    }
  }
  QMainWindow::closeEvent(event);
}

void MainWindow::showStatus(const QString& text) {
  // No timeout is given, so the text does not expire by itself and statusText can read it back.
  statusBar()->showMessage(text);
}

QString MainWindow::statusText() const {
  return statusBar()->currentMessage();
}

}  // namespace host
