// Confirm, the save on the server and the cache refresh; a save the server refuses; Cancel
// answered Yes and No, and Esc.

#include "ScreenTest.h"

namespace {

class SaveCancelTest : public ScreenTest {
 public:
  const QList<QVariantList> kOneRefresh{QVariantList{QStringLiteral("PARAMEMPRESA")}};
  const QString kCancelQuestion = QStringLiteral("Cancelar operação?");
};

TEST_F(SaveCancelTest, ConfirmedChangeIsStoredExactly) {
  LoadCompany(QStringLiteral("02"));  // method "3", day "15", flags N/S/N, 1000
  Retype(screen->dbeNRDIAAQUIBEM, QStringLiteral("5"));
  ClickOn(screen->dbcUtilizaPtrBaix);  // S -> N
  ClickOn(screen->dbcAgrupaItem);      // N -> S
  ClickOn(screen->chkContabeis);       // N -> S
  Retype(screen->dbeVRMINDEPBEM, QStringLiteral("1234,5"));
  host.server.ClearCalls();
  Confirm();

  EXPECT_TRUE(host.dialogs.shown.isEmpty()) << host.dialogs.Texts().join(';').toStdString();
  EXPECT_TRUE(host.reported.isEmpty()) << host.reported.join(';').toStdString();
  EXPECT_EQ(host.server.CalledMethods(), QStringList{"SetParamEmpresa"});
  EXPECT_EQ(Stored("02", "CDEMPRESA").toString(), QStringLiteral("02"));
  EXPECT_EQ(Stored("02", "IDTPCALCDEPREC").toString(), QStringLiteral("3"));
  EXPECT_EQ(Stored("02", "NRDIAAQUIBEM").toString(), QStringLiteral("05"));
  EXPECT_EQ(Stored("02", "IDUSAPTRBAIX").toString(), QStringLiteral("N"));
  EXPECT_EQ(Stored("02", "IDAGRUPAITEM").toString(), QStringLiteral("S"));
  EXPECT_EQ(Stored("02", "IDAGRUPCONTATIV").toString(), QStringLiteral("S"));
  EXPECT_DOUBLE_EQ(Stored("02", "VRMINDEPBEM").toDouble(), 1234.5);
  EXPECT_EQ(Stored("02", "CDPICTBEM").toString(), QStringLiteral("a.99.999"));
  EXPECT_EQ(screen->dbeNRDIAAQUIBEM->Text(), QStringLiteral("05"));
  // The cache refreshed once, for the parameter table; the change log merged.
  EXPECT_EQ(host.services.cacheRefreshes, kOneRefresh);
  EXPECT_EQ(screen->cdsParamEmpresa->ChangeCount(), 0);
  // The wait display covered the save, over the screen, with its text.
  ASSERT_FALSE(host.waitDisplay.shown.isEmpty());
  const auto& wait = host.waitDisplay.shown.last();
  EXPECT_EQ(wait.over, screen->Widget());
  EXPECT_EQ(wait.kind, 6);
  EXPECT_EQ(wait.text, QStringLiteral("Carregando dados do servidor..."));
  EXPECT_FALSE(host.waitDisplay.visible);
  // Back to browsing, the strip free.
  EXPECT_EQ(State(), dsBrowse);
  EXPECT_FALSE(screen->sbtConfirma->Enabled());
  EXPECT_FALSE(screen->sbtCancela->Enabled());
  EXPECT_TRUE(StripUnlocked());

  // Reloaded, the company shows what was stored.
  LoadCompany(QStringLiteral("02"));
  EXPECT_EQ(screen->dbeNRDIAAQUIBEM->Text(), QStringLiteral("05"));
  EXPECT_EQ(screen->dbeVRMINDEPBEM->Text(), QStringLiteral("1234,5"));
  EXPECT_TRUE(screen->chkContabeis->Checked());
  EXPECT_FALSE(screen->dbcUtilizaPtrBaix->Checked());
  EXPECT_TRUE(screen->dbcAgrupaItem->Checked());
}

TEST_F(SaveCancelTest, NewRecordGetsTheScreensChoices) {
  LoadCompany(QStringLiteral("04"));  // no record
  ClickOn(screen->rdbDepMesSeg);
  ASSERT_EQ(State(), dsInsert);
  Confirm();

  EXPECT_TRUE(host.reported.isEmpty()) << host.reported.join(';').toStdString();
  EXPECT_EQ(Stored("04", "CDEMPRESA").toString(), QStringLiteral("04"));
  EXPECT_EQ(Stored("04", "IDTPCALCDEPREC").toString(), QStringLiteral("4"));
  EXPECT_EQ(Stored("04", "NRDIAAQUIBEM").toString(), QString());
  EXPECT_EQ(Stored("04", "IDUSAPTRBAIX").toString(), QStringLiteral("N"));
  EXPECT_EQ(Stored("04", "IDAGRUPAITEM").toString(), QStringLiteral("N"));
  EXPECT_EQ(Stored("04", "IDAGRUPCONTATIV").toString(), QStringLiteral("N"));
  EXPECT_EQ(host.services.cacheRefreshes, kOneRefresh);
  EXPECT_TRUE(StripUnlocked());
}

TEST_F(SaveCancelTest, ConfirmWhileBrowsingPostsNothing) {
  LoadCompany(QStringLiteral("01"));
  host.server.ClearCalls();
  screen->sbtConfirma->Click();  // disabled for the user; from code it runs all the same
  EXPECT_EQ(host.server.CalledMethods(), QStringList{"GetTipoForn"});  // the checks ran
  EXPECT_TRUE(host.services.cacheRefreshes.isEmpty());
  EXPECT_TRUE(host.waitDisplay.shown.size() == 2);  // the load's only
  EXPECT_TRUE(StripUnlocked());
}

TEST_F(SaveCancelTest, CancelAnsweredYesDiscardsTheEdit) {
  LoadCompany(QStringLiteral("01"));
  ClickOn(screen->rdbDeprProporMes);
  Retype(screen->dbeVRMINDEPBEM, QStringLiteral("77"));
  host.server.ClearCalls();
  Cancel(mrYes);

  ASSERT_EQ(host.dialogs.shown.size(), 1);
  EXPECT_EQ(host.dialogs.shown[0].text, kCancelQuestion);
  EXPECT_EQ(host.dialogs.shown[0].type, mtConfirmation);
  EXPECT_EQ(host.dialogs.shown[0].buttons, TMsgDlgButtons(mbYes) | mbNo);
  EXPECT_EQ(State(), dsBrowse);
  EXPECT_EQ(CheckedMethod(), QStringLiteral("rdbDepreIntegMes"));
  EXPECT_EQ(screen->dbeVRMINDEPBEM->Text(), QStringLiteral("326,61"));
  EXPECT_FALSE(screen->sbtConfirma->Enabled());
  EXPECT_FALSE(screen->sbtCancela->Enabled());
  EXPECT_TRUE(StripUnlocked());
  EXPECT_TRUE(host.server.Calls().isEmpty());
  EXPECT_EQ(Stored("01", "IDTPCALCDEPREC").toString(), QStringLiteral("1"));
}

TEST_F(SaveCancelTest, CancelAnsweredNoKeepsTheEditAndTheLock) {
  LoadCompany(QStringLiteral("01"));
  ClickOn(screen->rdbDeprProporMes);
  Retype(screen->dbeVRMINDEPBEM, QStringLiteral("77"));
  Cancel(mrNo);

  EXPECT_EQ(host.dialogs.Texts(), QStringList{kCancelQuestion});
  EXPECT_EQ(State(), dsEdit);
  // The radio goes back to the stored method; the typed value stays.
  EXPECT_EQ(CheckedMethod(), QStringLiteral("rdbDepreIntegMes"));
  EXPECT_EQ(screen->dbeVRMINDEPBEM->Text(), QStringLiteral("77"));
  EXPECT_TRUE(screen->sbtConfirma->Enabled());
  EXPECT_TRUE(screen->sbtCancela->Enabled());
  // While the record is still being edited the company cannot change.
  EXPECT_TRUE(StripLocked());
}

TEST_F(SaveCancelTest, AfterCancelNoTheEditCannotBeLostByALoad) {
  LoadCompany(QStringLiteral("01"));
  Retype(screen->dbeVRMINDEPBEM, QStringLiteral("77"));
  Cancel(mrNo);
  ASSERT_EQ(State(), dsEdit);
  host.server.ClearCalls();

  // Neither focus, nor a click, nor Tab reaches the strip, so no load replaces the record.
  screen->medEmpresa->SetFocus();
  EXPECT_NE(FocusedName(), QStringLiteral("medEmpresa"));
  ClickOn(screen->medEmpresa);
  EXPECT_NE(FocusedName(), QStringLiteral("medEmpresa"));
  {
    ModalScript lookup([](QDialog* dialog) { dialog->reject(); });
    ClickOn(screen->btpEmpresa);
    EXPECT_FALSE(lookup.Ran()) << "the company lookup opened";
  }
  const QStringList visited = TabThrough(10);
  EXPECT_FALSE(visited.contains(QStringLiteral("medEmpresa"))) << visited.join(',').toStdString();
  EXPECT_FALSE(visited.contains(QStringLiteral("panEmpresa"))) << visited.join(',').toStdString();
  EXPECT_TRUE(host.server.Calls().isEmpty());
  EXPECT_EQ(screen->dbeVRMINDEPBEM->Text(), QStringLiteral("77"));

  // The edit is still there to be confirmed.
  Confirm();
  EXPECT_TRUE(host.reported.isEmpty()) << host.reported.join(';').toStdString();
  EXPECT_DOUBLE_EQ(Stored("01", "VRMINDEPBEM").toDouble(), 77.0);
  EXPECT_TRUE(StripUnlocked());
}

TEST_F(SaveCancelTest, CancelYesWithoutRecordAfterAnotherMethodInsertsAgain) {
  LoadCompany(QStringLiteral("04"));
  ClickOn(screen->rdbDeprProporMes);
  ASSERT_EQ(State(), dsInsert);
  Cancel(mrYes);
  // The empty stored code selects method "1", whose handler finds it different: an insert
  // begins again, with nothing of the user's in it.
  EXPECT_EQ(CheckedMethod(), QStringLiteral("rdbDepreIntegMes"));
  EXPECT_EQ(State(), dsInsert);
  EXPECT_TRUE(screen->sbtConfirma->Enabled());
  EXPECT_TRUE(screen->sbtCancela->Enabled());
  EXPECT_TRUE(StripUnlocked());
}

TEST_F(SaveCancelTest, EscAsksOnlyWhileEditing) {
  LoadCompany(QStringLiteral("01"));
  screen->dbeVRMINDEPBEM->SetFocus();
  Key(Qt::Key_Escape);
  EXPECT_TRUE(host.dialogs.shown.isEmpty());
  EXPECT_EQ(State(), dsBrowse);
  EXPECT_TRUE(screen->Active());

  Retype(screen->dbeVRMINDEPBEM, QStringLiteral("77"));
  ASSERT_EQ(State(), dsEdit);
  host.dialogs.answers = {mrNo};
  Key(Qt::Key_Escape);
  EXPECT_EQ(host.dialogs.Texts(), QStringList{kCancelQuestion});
  EXPECT_EQ(State(), dsEdit);
  // The Esc itself is discarded by the edit's filter.
  EXPECT_EQ(screen->dbeVRMINDEPBEM->Text(), QStringLiteral("77"));
  EXPECT_TRUE(StripLocked());

  host.dialogs.answers = {mrYes};
  Key(Qt::Key_Escape);
  EXPECT_EQ(host.dialogs.shown.size(), 2);
  EXPECT_EQ(State(), dsBrowse);
  EXPECT_EQ(screen->dbeVRMINDEPBEM->Text(), QStringLiteral("326,61"));
  EXPECT_TRUE(StripUnlocked());
}

TEST_F(SaveCancelTest, EscGoesOnToTheControlAfterTheQuestion) {
  LoadCompany(QStringLiteral("01"));
  Retype(screen->dbeVRMINDEPBEM, QStringLiteral("77"));
  host.dialogs.answers = {mrNo};
  QChar key(27);
  screen->FormKeyPress(screen, key);
  EXPECT_EQ(host.dialogs.Texts(), QStringList{kCancelQuestion});
  EXPECT_EQ(key, QChar(27));
}

}  // namespace
