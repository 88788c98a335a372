// The wait display: shown over the form without taking the focus, painted from the event loop
// (a quick call paints nothing), repainted while a blocking call waits, removed by
// DeactiveShowAvi; a replacement display receives the calls.

#include <gtest/gtest.h>

#include <QFrame>
#include <QTcpServer>

#include "GuiTestSupport.h"
#include "hal/Netconnection.h"
#include "hal/Showavi.h"
#include "vcl/StdCtrls.h"

namespace {

class CountPaints : public QObject {
 public:
  // Returning false lets the event go on to the widget, so counting does not suppress the
  // painting.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
  int paints = 0;
};

class ShowaviTest : public EditFormTest {
 protected:
  void SetUp() override {
    EditFormTest::SetUp();
    CreateForm(400, 300, 100);
    // Counts each time the edit loses the focus. A display that took the focus and gave it back
    // would pass a check of Focused() but not this one.
    edit->OnExit = [this](TObject*) { ++exits; };
    ShowWithEditFocused();
  }
  void TearDown() override {
    // Runs before the form goes, so a test that stopped halfway leaves no display behind. Hiding
    // twice does no harm.
    Showavi::DeactiveShowAvi();
    EditFormTest::TearDown();
  }
  // Found by object name among the form's children; null means that no display is shown.
  QFrame* Indicator() const {
    return form->Widget()->findChild<QFrame*>(QStringLiteral("WaitIndicator"));
  }

  int exits = 0;
};

TEST_F(ShowaviTest, ShowsOverTheFormWithoutTakingTheFocus) {
  Showavi::ActiveShowAvi(form, 6, QStringLiteral("Carregando dados do servidor..."));
  QFrame* indicator = Indicator();
  ASSERT_NE(indicator, nullptr);
  EXPECT_TRUE(indicator->isVisible());
  EXPECT_EQ(indicator->focusPolicy(), Qt::NoFocus);
  // The display lies wholly within the form's area and is not cut off at its edges.
  EXPECT_TRUE(form->Widget()->rect().contains(indicator->geometry()));
  EXPECT_TRUE(edit->Focused());
  EXPECT_EQ(exits, 0);
  Showavi::DeactiveShowAvi();
  EXPECT_EQ(Indicator(), nullptr);
  EXPECT_TRUE(edit->Focused());
}

TEST_F(ShowaviTest, ShowingAgainReplacesTheDisplay) {
  Showavi::ActiveShowAvi(form, 6);
  Showavi::ActiveShowAvi(form, 6, QStringLiteral("Outro"));
  EXPECT_EQ(form->Widget()->findChildren<QFrame*>(QStringLiteral("WaitIndicator")).size(), 1);
  Showavi::DeactiveShowAvi();
  Showavi::DeactiveShowAvi();  // a second hide is harmless
  EXPECT_EQ(Indicator(), nullptr);
}

TEST_F(ShowaviTest, RepaintsWhileABlockingCallWaits) {
  // A server that accepts (the kernel does it) and never answers: the connection waits for
  // the reply until its timeout, without running the event loop.
  QTcpServer silent;
  // Port 0 lets the system choose a free port, which serverPort() then reports to the connection.
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  TNetConnection connection(nullptr);
  // Makes the failed connection raise, which the test needs to know that the wait ended in a
  // timeout.
  connection.SetThrowException(true);
  connection.SetHost(QStringLiteral("127.0.0.1"));
  connection.SetPort(silent.serverPort());
  connection.SetServerName(QStringLiteral("HOX00400.rdmParametroGestao"));
  connection.SetReplyTimeout(800);

  Showavi::ActiveShowAvi(form, 6, QStringLiteral("Carregando dados do servidor..."));
  CountPaints counter;
  // Installed after the display is shown, so painting done during ActiveShowAvi itself is not
  // counted.
  Indicator()->installEventFilter(&counter);
  EXPECT_THROW(connection.SetConnected(true), Exception);
  // One paint could be just a late first drawing; two or more show that the display is repainted
  // while the call blocks.
  EXPECT_GE(counter.paints, 2);
  Showavi::DeactiveShowAvi();
  EXPECT_EQ(Indicator(), nullptr);
}

TEST_F(ShowaviTest, AQuickCallPaintsNothingBeforeTheEventLoopRuns) {
  QApplication::processEvents();
  CountPaints counter;  // of every widget: the indicator and the window under it
  QApplication::instance()->installEventFilter(&counter);
  Showavi::ActiveShowAvi(form, 6, QStringLiteral("Carregando dados do servidor..."));
  ASSERT_NE(Indicator(), nullptr);
  Showavi::DeactiveShowAvi();
  QApplication::instance()->removeEventFilter(&counter);
  EXPECT_EQ(counter.paints, 0);
}

// Draws nothing and writes each call down as text, for example "show:6:Outro", so that order and
// arguments can be compared in one list.
class RecordingWaitDisplay : public TWaitDisplay {
 public:
  void Show(QWidget* over, int kind, const QString& text) override {
    calls.append(QStringLiteral("show:%1:%2").arg(kind).arg(text));
    shownOver = over;
  }
  void Hide() override { calls.append(QStringLiteral("hide")); }
  QStringList calls;
  QWidget* shownOver = nullptr;
};

TEST_F(ShowaviTest, AnInstalledDisplayReceivesTheCalls) {
  RecordingWaitDisplay display;
  Showavi::SetWaitDisplay(&display);
  Showavi::ActiveShowAvi(form, 6, QStringLiteral("Carregando dados do servidor..."));
  Showavi::DeactiveShowAvi();
  // The display is a local object passed by address, so it has to be uninstalled before the test
  // ends. Null brings back the built-in display for later tests.
  Showavi::SetWaitDisplay(nullptr);
  EXPECT_EQ(display.calls, (QStringList{"show:6:Carregando dados do servidor...", "hide"}));
  EXPECT_EQ(display.shownOver, form->Widget());
  EXPECT_EQ(Indicator(), nullptr);  // the real display was not used meanwhile
}

}  // namespace
