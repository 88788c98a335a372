// The echo from end to end: the host opens the echo's window from its menu, and its one remote
// method reaches a real server that serves the echo's server part beside the parameter
// module's, stores the text and answers it as stored.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>

#include "common/QtPrinters.h"
#include "common/RecordingDialogs.h"
#include "common/WaitUntil.h"
#include "hal/Buttonflat.h"
#include "host/HostApplication.h"
#include "host/MainWindow.h"
#include "host/ModuleLoader.h"
#include "support/LocalAppServer.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

namespace {

class EcoRoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ASSERT_TRUE(QDir(dir_.path()).mkdir("modules"));
    for (const char* library : {HOX_PARAMETER_MODULE, HOX_ECHO_MODULE})
      ASSERT_TRUE(QFile::link(library, dir_.filePath("modules/" + QFileInfo(library).fileName())))
          << library;
    host::HostSettings settings;
    settings.database = server_.DatabasePath();
    settings.modulesDir = dir_.filePath("modules");
    settings.serverHost = QStringLiteral("127.0.0.1");
    settings.serverPort = server_.Port();
    host_ = std::make_unique<host::HostApplication>(settings);
    host_->start();
  }
  void TearDown() override { host_.reset(); }

  LocalAppServer server_;
  QTemporaryDir dir_;
  RecordingDialogs dialogs_;
  std::unique_ptr<host::HostApplication> host_;
};

TEST_F(EcoRoundTripTest, TheEchoWindowStoresItsTextThroughARealServer) {
  auto* entry = host_->mainWindow().findChild<QAction*>(QStringLiteral("HOX99901"));
  ASSERT_NE(entry, nullptr);
  entry->trigger();
  auto* eco = dynamic_cast<TCustomForm*>(Application->FindComponent(QStringLiteral("frmEco")));
  ASSERT_NE(eco, nullptr) << dialogs_.Texts().join('\n').toStdString();
  auto* text = dynamic_cast<TEdit*>(eco->FindComponent("edtTexto"));
  auto* store = dynamic_cast<TButtonFlat*>(eco->FindComponent("sbtGrava"));
  auto* echo = dynamic_cast<TLabel*>(eco->FindComponent("lblEco"));
  ASSERT_TRUE(text && store && echo);

  const QString typed = QStringLiteral("Ação de teste");
  text->SetText(typed);
  QTest::mouseClick(store->Widget(), Qt::LeftButton);
  EXPECT_EQ(echo->Caption(), typed) << dialogs_.Texts().join('\n').toStdString();
  EXPECT_EQ(server_.CalledMethods(), QStringList({"GravaEco"}));
  EXPECT_EQ(server_.Scalar("SELECT COUNT(*) FROM ECO WHERE TXECO = ?", {typed}).toInt(), 1);

  // A text longer than the table keeps is refused by the method's table, and nothing is stored.
  text->SetText(QString(201, QLatin1Char('x')));
  QTest::mouseClick(store->Widget(), Qt::LeftButton);
  EXPECT_EQ(echo->Caption(), typed);
  EXPECT_EQ(server_.Scalar("SELECT COUNT(*) FROM ECO").toInt(), 1);
  EXPECT_FALSE(dialogs_.shown.isEmpty());

  eco->MdiSubWindow()->close();
  EXPECT_TRUE(WaitUntil([&] { return !host_->loader().isLoaded("HOX99901"); }));
}

}  // namespace
