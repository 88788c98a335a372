// Closing the screen, or the host, with a pending change asks first: Sim saves (and closes
// only when the save worked), Não discards, Cancelar and Esc keep the screen as it was.

#include <QAction>
#include <QMessageBox>

#include "ScreenTest.h"
#include "host/MainWindow.h"

namespace {

const QString kCloseQuestion =
    QStringLiteral("Existem alterações não gravadas. Deseja gravá-las antes de fechar?");

class CloseQuestionTest : public ScreenTest {
 public:
  // Company 02 stores 1000 as its minimum value; the user types 777.
  void ChangeMinimum() {
    LoadCompany(QStringLiteral("02"));
    Retype(screen->dbeVRMINDEPBEM, QStringLiteral("777"));
    ASSERT_TRUE(Editing());
  }
  double StoredMinimum() { return Stored(QStringLiteral("02"), "VRMINDEPBEM").toDouble(); }
  // True once the screen has been destroyed (the host was told it may unload the module).
  bool ScreenGone() {
    for (int i = 0; i < 200 && host.services.unloadRequests.isEmpty(); ++i)
      QApplication::processEvents(QEventLoop::AllEvents, 5);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return !host.services.unloadRequests.isEmpty();
  }
  int CloseQuestions() const { return int(host.dialogs.Texts().count(kCloseQuestion)); }
};

enum class Way { SairButton, TitleBarClose, HostCtrlQ, HostMenuSair };

struct CloseCase {
  const char* name;
  Way way;
  int answer;
  bool closes;
  double stored;
};

TEST_F(CloseQuestionTest, EachWayOfClosingAsksAndEachAnswerDoesWhatItSays) {
  const CloseCase cases[] = {
      {"Sair, Sim", Way::SairButton, mrYes, true, 777},
      {"Sair, Não", Way::SairButton, mrNo, true, 1000},
      {"Sair, Cancelar", Way::SairButton, mrCancel, false, 1000},
      {"title bar, Sim", Way::TitleBarClose, mrYes, true, 777},
      {"title bar, Não", Way::TitleBarClose, mrNo, true, 1000},
      {"title bar, Cancelar", Way::TitleBarClose, mrCancel, false, 1000},
      {"host Ctrl+Q, Sim", Way::HostCtrlQ, mrYes, true, 777},
      {"host Ctrl+Q, Cancelar", Way::HostCtrlQ, mrCancel, false, 1000},
      {"host Janela > Sair, Não", Way::HostMenuSair, mrNo, true, 1000},
      {"host Janela > Sair, Cancelar", Way::HostMenuSair, mrCancel, false, 1000},
  };
  for (const CloseCase& each : cases) {
    SCOPED_TRACE(each.name);
    host.Close();
    host.server.Exec("UPDATE PARAMEMPRESA SET VRMINDEPBEM = 1000 WHERE CDEMPRESA = '02'");
    host.services.unloadRequests.clear();
    screen = host.Open();
    ASSERT_NE(screen, nullptr);
    ChangeMinimum();
    host.dialogs.shown.clear();
    host.dialogs.answers = {each.answer};

    host::MainWindow mainWindow({}, QString());
    const bool viaHost = each.way == Way::HostCtrlQ || each.way == Way::HostMenuSair;
    if (viaHost) {
      mainWindow.show();
      mainWindow.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&mainWindow));
    }
    switch (each.way) {
      case Way::SairButton:
        ClickOn(screen->sbtCancel);
        break;
      case Way::TitleBarClose:
        screen->Window()->close();
        break;
      case Way::HostCtrlQ:
        QTest::keyClick(&mainWindow, Qt::Key_Q, Qt::ControlModifier);
        break;
      case Way::HostMenuSair:
        for (QAction* action : mainWindow.findChildren<QAction*>())
          if (action->text() == QStringLiteral("Sair")) action->trigger();
        break;
    }

    EXPECT_EQ(CloseQuestions(), 1) << host.dialogs.Texts().join(';').toStdString();
    ASSERT_FALSE(host.dialogs.shown.isEmpty());
    EXPECT_EQ(host.dialogs.shown.first().buttons, TMsgDlgButtons(mbYes) | mbNo | mbCancel);
    EXPECT_DOUBLE_EQ(StoredMinimum(), each.stored);
    EXPECT_TRUE(host.reported.isEmpty()) << host.reported.join(';').toStdString();
    if (viaHost) {
      // The host ends once its screens agree; it destroys them itself.
      EXPECT_EQ(mainWindow.isVisible(), !each.closes);
      EXPECT_EQ(Editing(), !each.closes);
    } else if (each.closes) {
      EXPECT_TRUE(ScreenGone());
      frmParametroGestao = nullptr;
    } else {
      // Cancelar: open, the change still pending and shown, the strip still locked.
      EXPECT_FALSE(ScreenGone());
      EXPECT_TRUE(Editing());
      EXPECT_EQ(screen->dbeVRMINDEPBEM->Text(), QStringLiteral("777"));
      EXPECT_TRUE(screen->sbtConfirma->Enabled());
      EXPECT_TRUE(StripLocked());
    }
  }
}

TEST_F(CloseQuestionTest, SimWhoseSaveIsRefusedShowsWhyAndKeepsTheScreenWithTheChange) {
  // The screen's own check refuses: the mask begins with a dot.
  LoadCompany(QStringLiteral("02"));
  Retype(screen->dbeCDPICTBEM, QStringLiteral(".9"));
  host.dialogs.answers = {mrYes};
  ClickOn(screen->sbtCancel);
  EXPECT_EQ(host.dialogs.Texts(),
            QStringList({kCloseQuestion, "O primeiro nível não pode começar com ponto."}));
  EXPECT_FALSE(ScreenGone());
  EXPECT_TRUE(Editing());
  EXPECT_EQ(screen->dbeCDPICTBEM->Text(), QStringLiteral(".9"));

  // Another user stores the record meanwhile: the save is refused as a conflict, and the
  // user keeps the changes (Não to loading the stored record).
  Retype(screen->dbeCDPICTBEM, QStringLiteral("9.9"));
  host.server.Exec("UPDATE PARAMEMPRESA SET VRMINDEPBEM = 5 WHERE CDEMPRESA = '02'");
  host.dialogs.shown.clear();
  host.dialogs.answers = {mrYes, mrNo};
  ClickOn(screen->sbtCancel);
  ASSERT_EQ(host.dialogs.Texts().size(), 2);
  EXPECT_EQ(host.dialogs.Texts().first(), kCloseQuestion);
  EXPECT_TRUE(host.dialogs.Texts().last().contains("foi alterado por outro usuário"));
  EXPECT_FALSE(ScreenGone());
  EXPECT_EQ(screen->dbeCDPICTBEM->Text(), QStringLiteral("9.9"));
  EXPECT_TRUE(screen->sbtConfirma->Enabled());
  EXPECT_EQ(Stored("02", "CDPICTBEM").toString(), QStringLiteral("a.99.999"));
}

TEST_F(CloseQuestionTest, NothingPendingClosesWithoutAQuestion) {
  LoadCompany(QStringLiteral("02"));
  ClickOn(screen->sbtCancel);
  EXPECT_TRUE(host.dialogs.shown.isEmpty()) << host.dialogs.Texts().join(';').toStdString();
  EXPECT_TRUE(ScreenGone());
  frmParametroGestao = nullptr;
}

TEST_F(CloseQuestionTest, EscInTheRealQuestionKeepsTheScreen) {
  ChangeMinimum();
  SetDialogService(nullptr);  // the real message box
  QString text;
  ModalScript pressEsc([&text](QDialog* dialog) {
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) text = box->text();
    QTest::keyClick(dialog, Qt::Key_Escape);
  });
  ClickOn(screen->sbtCancel);
  SetDialogService(&host.dialogs);
  EXPECT_TRUE(pressEsc.Ran());
  EXPECT_EQ(text, kCloseQuestion);
  EXPECT_FALSE(ScreenGone());
  EXPECT_TRUE(Editing());
  EXPECT_EQ(screen->dbeVRMINDEPBEM->Text(), QStringLiteral("777"));
}

}  // namespace
