// The screen's lifecycle in the real host: one screen at a time, the connection opened at
// creation with the server's location read before every connect, a refused connect that
// leaves no screen behind, the first activation's focus, key-down, and close.
#include <QMdiSubWindow>
#include <QTest>

#include "vcl/Forms.h"
#include "host/ModuleLoader.h"
#include "ModuleTestSupport.h"

namespace moduletest {
namespace {

using LifecycleTest = ModuleTest;

// Another MDI child of the host, to switch away from the screen.
TForm* OpenOtherChild() {
  TForm* other = nullptr;
  Application->CreateForm(other);
  other->SetFormStyle(fsMDIChild);
  other->SetCaption(QStringLiteral("Outra tela"));
  other->SetClientSize(200, 100);
  other->Show();
  return other;
}

TEST_F(LifecycleTest, SecondIniProcShowsTheOpenScreenRestoredAndInFront) {
  ASSERT_TRUE(OpenScreen());
  TfrmParametroGestao* screen = OpenedScreen();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(ScreenCount(), 1);
  EXPECT_NE(screen->MdiSubWindow(), nullptr) << "the screen is a child of the host's MDI area";
  EXPECT_TRUE(screen->Window()->isVisible());
  EXPECT_TRUE(screen->netParametroGestao->Connected());
  // The connect ran under the hourglass, which is gone once the screen is open.
  EXPECT_EQ(services_.cursorAtHostRead, QList<int>{crHourGlass});
  EXPECT_EQ(Screen->Cursor(), crDefault);

  screen->SetWindowState(wsMinimized);
  TForm* other = OpenOtherChild();
  ASSERT_TRUE(WaitUntil([&] { return other->Active(); }));
  ASSERT_EQ(screen->WindowState(), wsMinimized);

  ASSERT_TRUE(OpenScreen());
  EXPECT_EQ(OpenedScreen(), screen);
  EXPECT_EQ(ScreenCount(), 1);
  EXPECT_EQ(screen->WindowState(), wsNormal);
  EXPECT_TRUE(WaitUntil([&] { return screen->Active(); })) << "the screen came to the front";
  EXPECT_EQ(services_.webUrlReads, 1) << "showing the open screen connects nothing";
  EXPECT_EQ(Screen->Cursor(), crDefault);

  // A screen behind another child, not minimized, comes to the front as well.
  other->BringToFront();
  ASSERT_TRUE(WaitUntil([&] { return other->Active(); }));
  ASSERT_TRUE(OpenScreen());
  EXPECT_TRUE(WaitUntil([&] { return screen->Active(); })) << "the screen came to the front";
  EXPECT_EQ(screen->WindowState(), wsNormal);
  EXPECT_EQ(ScreenCount(), 1);
  EXPECT_TRUE(dialogs_.shown.isEmpty());
  other->Free();
}

TEST_F(LifecycleTest, IniProcAfterCloseMakesANewScreenWithANewConnectionAndNoRecord) {
  // The host keeps the module loaded here, so that the second screen comes from the same load.
  services_.loader = nullptr;
  ASSERT_TRUE(OpenScreen());
  TfrmParametroGestao* first = OpenedScreen();
  ASSERT_NE(first, nullptr);
  LoadCompany(first, QStringLiteral("01"));
  ASSERT_FALSE(first->cdsParamEmpresa->IsEmpty());

  first->Close();
  EXPECT_FALSE(*LoadedModule().boIdCriado) << "cleared at once, before the destruction";
  // The closed screen is still being released when the host opens the screen again.
  ASSERT_TRUE(OpenScreen());
  TfrmParametroGestao* second = OpenedScreen();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_TRUE(second->netParametroGestao->Connected());
  EXPECT_EQ(services_.webUrlReads, 2) << "the new screen connects again";
  EXPECT_TRUE(second->cdsParamEmpresa->Active());
  EXPECT_TRUE(second->cdsParamEmpresa->IsEmpty());
  EXPECT_EQ(second->cdsParamEmpresa->State(), dsBrowse);

  ASSERT_TRUE(WaitUntil([] { return ScreenCount() == 1; })) << "the closed screen is destroyed";
  ASSERT_EQ(services_.unloadRequests.size(), 1);
  EXPECT_EQ(services_.unloadRequests[0].screen, first);
  EXPECT_TRUE(WaitUntil([&] { return second->medEmpresa->Focused(); }))
      << "the new screen's first activation puts the focus on the company code";
}

TEST_F(LifecycleTest, HostAndPortAreReadBeforeEveryConnect) {
  LocalAppServer otherServer;
  ASSERT_TRUE(OpenScreen());
  TfrmParametroGestao* screen = OpenedScreen();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->netParametroGestao->Port(), server_.Port());
  EXPECT_EQ(screen->netParametroGestao->Host(), QStringLiteral("127.0.0.1"));

  // A reconnect of the same screen goes where the host now says.
  screen->netParametroGestao->SetConnected(false);
  services_.port = otherServer.Port();
  screen->netParametroGestao->SetConnected(true);
  EXPECT_EQ(screen->netParametroGestao->Port(), otherServer.Port());
  server_.ClearCalls();
  LoadCompany(screen, QStringLiteral("01"));
  EXPECT_EQ(otherServer.CalledMethods(),
            (QStringList{QStringLiteral("GetEmpresa"), QStringLiteral("GetMaskJaCad")}));
  EXPECT_TRUE(server_.CalledMethods().isEmpty());

  // So does the next screen.
  screen->Close();
  services_.port = server_.Port();
  ASSERT_TRUE(OpenScreen());
  TfrmParametroGestao* next = OpenedScreen();
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->netParametroGestao->Port(), server_.Port());
  EXPECT_EQ(services_.webUrlReads, 3);
  EXPECT_EQ(services_.webPortReads, 3);
}

TEST_F(LifecycleTest, RefusedConnectLeavesNoScreenAndTheHostGoesOn) {
  const quint16 deadPort = UnusedPort();
  services_.port = deadPort;
  EXPECT_FALSE(OpenScreen());

  // The connection told the user once; the host added nothing of its own.
  ASSERT_EQ(dialogs_.shown.size(), 1);
  EXPECT_EQ(dialogs_.shown[0].type, mtError);
  EXPECT_TRUE(dialogs_.shown[0].text.contains(QStringLiteral("127.0.0.1:%1").arg(deadPort)))
      << dialogs_.shown[0].text.toStdString();
  EXPECT_EQ(Screen->Cursor(), crDefault) << "the hourglass does not outlive a failed opening";
  EXPECT_EQ(services_.cursorAtHostRead, QList<int>{crHourGlass});

  const ModuleVariables module = LoadedModule();
  ASSERT_NE(module.boIdCriado, nullptr) << "the module is unloaded from the event loop only";
  EXPECT_FALSE(*module.boIdCriado);
  EXPECT_EQ(*module.frmParametroGestao, nullptr);
  EXPECT_TRUE(*module.boPrimVez) << "set before the connect";
  EXPECT_EQ(ScreenCount(), 0);
  // The failed screen was destroyed without its parameter record set ever being created.
  ASSERT_EQ(services_.unloadRequests.size(), 1);
  EXPECT_FALSE(services_.unloadRequests[0].parametersOpen);
  EXPECT_FALSE(services_.unloadRequests[0].connected);
  EXPECT_TRUE(WaitForUnload());

  // Once the server is reachable, the same host opens the screen.
  services_.port = server_.Port();
  ASSERT_TRUE(OpenScreen());
  TfrmParametroGestao* screen = OpenedScreen();
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(screen->netParametroGestao->Connected());
  EXPECT_TRUE(screen->cdsParamEmpresa->Active());
  EXPECT_EQ(dialogs_.shown.size(), 1);
}

TEST_F(LifecycleTest, OnlyTheFirstActivationMovesTheFocus) {
  ASSERT_TRUE(OpenScreen());
  TfrmParametroGestao* screen = OpenedScreen();
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return screen->Active() && screen->medEmpresa->Focused(); }));
  EXPECT_FALSE(*LoadedModule().boPrimVez);

  // The user picks a company and goes on to a check box.
  screen->medEmpresa->SetText(QStringLiteral("01"));
  screen->dbcUtilizaPtrBaix->SetFocus();
  ASSERT_TRUE(screen->dbcUtilizaPtrBaix->Focused());

  TForm* other = OpenOtherChild();
  ASSERT_TRUE(WaitUntil([&] { return other->Active(); }));
  screen->BringToFront();
  ASSERT_TRUE(WaitUntil([&] { return screen->Active(); }));
  QTest::qWait(20);
  EXPECT_TRUE(screen->dbcUtilizaPtrBaix->Focused()) << "the focus stays where the user left it";
  EXPECT_FALSE(screen->medEmpresa->Focused());
  EXPECT_TRUE(dialogs_.shown.isEmpty());
  other->Free();
}

struct KeyCase {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
};

TEST_F(LifecycleTest, EveryKeyDownEnablesTheExitButton) {
  ASSERT_TRUE(OpenScreen());
  TfrmParametroGestao* screen = OpenedScreen();
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return screen->medEmpresa->Focused(); }));

  const KeyCase cases[] = {
      {"F5", Qt::Key_F5, Qt::NoModifier},         {"Shift+A", Qt::Key_A, Qt::ShiftModifier},
      {"Ctrl+5", Qt::Key_5, Qt::ControlModifier}, {"Alt+Left", Qt::Key_Left, Qt::AltModifier},
      {"Escape", Qt::Key_Escape, Qt::NoModifier}, {"Home", Qt::Key_Home, Qt::NoModifier},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    screen->sbtCancel->SetEnabled(false);
    QTest::keyClick(screen->medEmpresa->Widget(), c.key, c.modifiers);
    EXPECT_TRUE(screen->sbtCancel->Enabled());
  }
  EXPECT_TRUE(dialogs_.shown.isEmpty());
}

TEST_F(LifecycleTest, KeyDownEnablesTheExitButtonBeforeTheBaseKeyHandling) {
  ASSERT_TRUE(OpenScreen());
  TfrmParametroGestao* screen = OpenedScreen();
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return screen->medEmpresa->Focused(); }));

  // Enter moves on as Tab does; leaving the empty company code shows its message, by which
  // time the exit button must already be enabled.
  QList<bool> enabledAtMessage;
  dialogs_.onShow = [&] { enabledAtMessage.append(screen->sbtCancel->Enabled()); };
  screen->sbtCancel->SetEnabled(false);
  QTest::keyClick(screen->medEmpresa->Widget(), Qt::Key_Return);
  EXPECT_EQ(enabledAtMessage, QList<bool>{true});
  EXPECT_TRUE(screen->medEmpresa->Focused());

  // With a company code, Enter leaves the company strip, which loads the company.
  dialogs_.onShow = nullptr;
  screen->sbtCancel->SetEnabled(false);
  screen->medEmpresa->SetText(QStringLiteral("02"));
  QTest::keyClick(screen->medEmpresa->Widget(), Qt::Key_Return);
  EXPECT_TRUE(screen->sbtCancel->Enabled());
  EXPECT_FALSE(screen->medEmpresa->Focused());
  EXPECT_EQ(screen->cdsParamEmpresaCDEMPRESA->AsString(), QStringLiteral("02"));
}

TEST_F(LifecycleTest, FormCloseDisconnectsAndClearsTheFlagAndLeavesTheActionAlone) {
  const TCloseAction actions[] = {caNone, caHide, caFree, caMinimize};
  for (const TCloseAction given : actions) {
    SCOPED_TRACE(static_cast<int>(given));
    ASSERT_TRUE(OpenScreen());
    TfrmParametroGestao* screen = OpenedScreen();
    ASSERT_NE(screen, nullptr);
    const int requestsBefore = services_.unloadRequests.size();

    TCloseAction action = given;
    static_cast<TfrmRotiGeral*>(screen)->FormClose(screen, action);
    EXPECT_EQ(action, given);
    EXPECT_FALSE(screen->netParametroGestao->Connected());
    EXPECT_FALSE(*LoadedModule().boIdCriado);
    EXPECT_EQ(ScreenCount(), 1) << "the destruction waits for the event loop";
    EXPECT_EQ(services_.unloadRequests.size(), requestsBefore);

    ASSERT_TRUE(WaitForUnload());
    EXPECT_EQ(ScreenCount(), 0);
    ASSERT_EQ(services_.unloadRequests.size(), requestsBefore + 1);
    const auto& request = services_.unloadRequests.back();
    EXPECT_EQ(request.screen, screen);
    EXPECT_FALSE(request.connected);
    EXPECT_FALSE(request.idCriado);
  }
}

}  // namespace
}  // namespace moduletest
