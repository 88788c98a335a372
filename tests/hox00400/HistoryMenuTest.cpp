// The host's menu entry "Histórico dos Parâmetros" in the real host: one window at a time,
// brought to the front again, and a new one after the user closed it.
#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "host/MainWindow.h"
#include "ModuleTestSupport.h"
#include "common/WaitUntil.h"

namespace moduletest {
namespace {

using HistoryMenuTest = ModuleTest;

QList<QMdiSubWindow*> historyWindows(host::MainWindow& window) {
  QList<QMdiSubWindow*> found;
  for (QMdiSubWindow* sub : window.mdiArea()->subWindowList())
    if (sub->windowTitle() == QStringLiteral("Histórico dos Parâmetros")) found.append(sub);
  return found;
}

TEST_F(HistoryMenuTest, TheMenuOpensOneWindowAndANewOneAfterTheUserClosedIt) {
  host::MainWindow& window = host_->mainWindow();
  auto* entry = window.findChild<QAction*>(QStringLiteral("HistoricoParametros"));
  ASSERT_NE(entry, nullptr);
  entry->trigger();
  ASSERT_EQ(historyWindows(window).size(), 1);
  entry->trigger();
  ASSERT_EQ(historyWindows(window).size(), 1);
  EXPECT_EQ(window.mdiArea()->activeSubWindow(), historyWindows(window).first());

  historyWindows(window).first()->close();
  ASSERT_TRUE(WaitUntil([&] { return historyWindows(window).isEmpty(); }));
  entry->trigger();
  EXPECT_EQ(historyWindows(window).size(), 1);
  EXPECT_TRUE(dialogs_.Texts().isEmpty()) << dialogs_.Texts().join("; ").toStdString();
}

}  // namespace
}  // namespace moduletest
