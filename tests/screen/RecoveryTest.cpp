// Off the happy path of a save: a connection the server closed while the user paused, the
// server down during Confirm, another user's save first, Cancel after a failed save or an
// unticked consolidation box, and a cache refresh that fails after a stored save.

#include "ScreenTest.h"
#include "common/WaitUntil.h"

namespace {

// Interrupts saves at different points and compares the stored row, the screen's pending changes
// and the messages the user got. RecoveryTest supplies snapshots of the row and checks for the two
// outcomes of a Confirm: changes still pending, or browsing with none left. ConflictTest adds a
// second writer who changes the row between load and Confirm. Errors gather in host.reported and
// dialogs in host.dialogs.shown, so the tests read both to tell a failure from a question. Several
// tests then remove the obstacle and confirm again, to show that the pending changes survived.
const QStringList kStoredColumns = {
    QStringLiteral("CDTIPOFORN"),   QStringLiteral("CDPICTBEM"),
    QStringLiteral("VRMINDEPBEM"),  QStringLiteral("IDTPCALCDEPREC"),
    QStringLiteral("NRDIAAQUIBEM"), QStringLiteral("IDAGRUPCONTATIV"),
    QStringLiteral("IDUSAPTRBAIX"), QStringLiteral("IDAGRUPAITEM")};

class RecoveryTest : public ScreenTest {
 public:
  // The stored record, column by column, as text.
  QMap<QString, QString> StoredRecord(const QString& company) {
    QMap<QString, QString> record;
    // A NULL column and an empty one both become an empty text, so the comparison does not tell
    // them apart.
    for (const QString& column : kStoredColumns)
      record[column] = host.server.StoredParam(company, column).toString();
    return record;
  }
  // The record with the columns changed.
  static QMap<QString, QString> With(QMap<QString, QString> record,
                                     const QMap<QString, QString>& changes) {
    // Works on its own copy, so the caller's snapshot stays as it was read. A column missing from
    // the record would be added and make the comparison fail.
    for (auto it = changes.begin(); it != changes.end(); ++it) record[it.key()] = it.value();
    return record;
  }
  // Changes pending after a failed save: both buttons on, the strip locked.
  void ExpectPending() {
    // The change count, not the dataset state, shows that something is unsaved: after a failed
    // save the dataset can be back in dsBrowse with its changes kept.
    EXPECT_GT(screen->cdsParamEmpresa->ChangeCount(), 0);
    EXPECT_TRUE(screen->sbtConfirma->Enabled());
    EXPECT_TRUE(screen->sbtCancela->Enabled());
    EXPECT_TRUE(StripLocked());
    EXPECT_FALSE(host.waitDisplay.visible);
  }
  void ExpectBrowsingWithNothingPending() {
    EXPECT_EQ(State(), dsBrowse);
    EXPECT_EQ(screen->cdsParamEmpresa->ChangeCount(), 0);
    EXPECT_FALSE(screen->sbtConfirma->Enabled());
    EXPECT_FALSE(screen->sbtCancela->Enabled());
    EXPECT_TRUE(StripUnlocked());
    EXPECT_FALSE(host.waitDisplay.visible);
  }
  void WaitForIdleClose() {
    // Waits until the server itself has dropped the connection, so that the next request really
    // meets a closed one.
    ASSERT_TRUE(WaitUntil([this] { return host.server.ConnectionCount() == 0; }))
        << "the server kept the idle connection";
  }
  QString Reported() const { return host.reported.join(';'); }
};

TEST_F(RecoveryTest, PausesLongerThanTheServersIdleTimeoutGoUnnoticed) {
  // A short timeout keeps the waits for the idle close short.
  host.server.SetIdleTimeout(300);
  LoadCompany(QStringLiteral("02"));
  // Taken before the edit, so the comparison after the save also shows that no other listed column
  // changed.
  const QMap<QString, QString> before = StoredRecord(QStringLiteral("02"));
  Retype(screen->dbeVRMINDEPBEM, QStringLiteral("4321"));
  WaitForIdleClose();
  Confirm();

  EXPECT_TRUE(host.reported.isEmpty()) << Reported().toStdString();
  EXPECT_TRUE(host.dialogs.shown.isEmpty()) << host.dialogs.Texts().join(';').toStdString();
  // Getting over the closed connection must not send the save twice.
  EXPECT_EQ(Saves(), 1);
  EXPECT_EQ(StoredRecord(QStringLiteral("02")),
            With(before, {{QStringLiteral("VRMINDEPBEM"), QStringLiteral("4321")}}));
  ExpectBrowsingWithNothingPending();

  // A pause before a company load, too.
  WaitForIdleClose();
  LoadCompany(QStringLiteral("01"));
  EXPECT_TRUE(host.reported.isEmpty()) << Reported().toStdString();
  EXPECT_EQ(screen->dbeVRMINDEPBEM->Text(), QStringLiteral("326,61"));
}

TEST_F(RecoveryTest, SaveThatFailedWithTheServerDownIsStoredByTheNextConfirmAlone) {
  LoadCompany(QStringLiteral("02"));
  const QMap<QString, QString> before = StoredRecord(QStringLiteral("02"));
  Retype(screen->dbeVRMINDEPBEM, QStringLiteral("4321"));
  host.server.Stop();
  Confirm();

  ASSERT_EQ(host.reported.size(), 1);
  EXPECT_TRUE(host.reported[0].startsWith(
      QStringLiteral("Não foi possível conectar ao servidor de aplicação")))
      << Reported().toStdString();
  // The edit itself was completed locally and only the sending failed, hence browse state with
  // changes pending.
  EXPECT_EQ(State(), dsBrowse);
  ExpectPending();
  // Nothing was stored, so there is nothing to refresh the cache for.
  EXPECT_TRUE(host.services.cacheRefreshes.isEmpty());

  host.server.Start();
  // From here on, Saves() counts only the second attempt.
  host.server.ClearCalls();
  host.reported.clear();
  Confirm();

  EXPECT_TRUE(host.reported.isEmpty()) << Reported().toStdString();
  EXPECT_EQ(Saves(), 1);
  EXPECT_EQ(StoredRecord(QStringLiteral("02")),
            With(before, {{QStringLiteral("VRMINDEPBEM"), QStringLiteral("4321")}}));
  EXPECT_EQ(host.services.cacheRefreshes.size(), 1);
  ExpectBrowsingWithNothingPending();
}

TEST_F(RecoveryTest, SaveRefusedByTheServersCheckIsSentAgainExactlyAsItWas) {
  LoadCompany(QStringLiteral("04"));  // no record yet
  // Without its company row the server refuses the parameters, although the connection works.
  host.server.Exec(QStringLiteral("DELETE FROM EMPRESA WHERE CDEMPRESA = '04'"));
  ClickOn(screen->rdbDepMesSeg);
  Confirm();

  ASSERT_EQ(host.reported.size(), 1) << Reported().toStdString();
  EXPECT_TRUE(host.reported[0].contains(QStringLiteral("04"))) << Reported().toStdString();
  ExpectPending();
  // A null company code means that the refused save left no row behind.
  EXPECT_TRUE(host.server.StoredParam(QStringLiteral("04"), QStringLiteral("CDEMPRESA")).isNull());

  // Puts the company back, so the same save can now be accepted.
  host.server.Exec(QStringLiteral("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('04', 'X')"));
  host.reported.clear();
  Confirm();

  EXPECT_TRUE(host.reported.isEmpty()) << Reported().toStdString();
  QList<QVariantList> deltas;
  // The call log was not cleared between the two Confirms, so it holds both attempts.
  for (const LocalAppServer::Call& call : host.server.Calls())
    if (call.method == QLatin1String("SetParamEmpresa")) deltas.append(call.arguments);
  ASSERT_EQ(deltas.size(), 2);
  // Equal arguments show that the failed attempt neither lost nor altered the pending changes.
  EXPECT_EQ(deltas[1], deltas[0]);
  EXPECT_EQ(host.server.StoredParam(QStringLiteral("04"), QStringLiteral("IDTPCALCDEPREC")),
            QVariant(QStringLiteral("4")));
  ExpectBrowsingWithNothingPending();
}

TEST_F(RecoveryTest, FailedSaveThenNewEditSendsBothChanges) {
  LoadCompany(QStringLiteral("02"));  // no supplier type: Confirm's checks call no server
  ClickOn(screen->chkContabeis);      // N -> S
  host.server.Stop();
  Confirm();
  ExpectPending();

  host.server.Start();
  host.reported.clear();
  ClickOn(screen->dbcAgrupaItem);  // N -> S
  // A new edit can start on top of changes that are still waiting to be sent.
  ASSERT_EQ(State(), dsEdit);
  Confirm();

  EXPECT_TRUE(host.reported.isEmpty()) << Reported().toStdString();
  // This change comes from the failed save and the next one from the later edit; one Confirm has
  // to store both.
  EXPECT_EQ(Stored("02", "IDAGRUPCONTATIV").toString(), QStringLiteral("S"));
  EXPECT_EQ(Stored("02", "IDAGRUPAITEM").toString(), QStringLiteral("S"));
  ExpectBrowsingWithNothingPending();
}

TEST_F(RecoveryTest, CancelAfterAFailedSaveDiscardsThePendingChanges) {
  LoadCompany(QStringLiteral("02"));  // method "3", 1000, IDAGRUPCONTATIV "N"
  // A radio button, an edit and a check box are changed, so Cancel has to restore each kind of
  // control.
  ClickOn(screen->rdbDeprProporMes);
  Retype(screen->dbeVRMINDEPBEM, QStringLiteral("77"));
  ClickOn(screen->chkContabeis);  // N -> S
  host.server.Stop();
  Confirm();
  ExpectPending();
  // With the server running again, the empty call log checked at the end means that Cancel asked
  // it for nothing, not that it was out of reach.
  host.server.Start();

  // Esc asks as Cancel does.
  host.dialogs.shown.clear();
  // Answering No must leave the pending changes exactly as they were.
  host.dialogs.answers = {mrNo};
  screen->dbeVRMINDEPBEM->SetFocus();
  Key(Qt::Key_Escape);
  EXPECT_EQ(host.dialogs.Texts(), QStringList{QStringLiteral("Cancelar operação?")});
  ExpectPending();

  host.server.ClearCalls();
  Cancel(mrYes);
  EXPECT_EQ(screen->dbeVRMINDEPBEM->Text(), QStringLiteral("1000"));
  // The day belongs to method "3", so it has to return together with that method's radio button.
  EXPECT_EQ(screen->dbeNRDIAAQUIBEM->Text(), QStringLiteral("15"));
  EXPECT_EQ(CheckedMethod(), QStringLiteral("rdbAvaliaAquisiMesInici"));
  EXPECT_FALSE(screen->chkContabeis->Checked());
  ExpectBrowsingWithNothingPending();
  EXPECT_TRUE(host.server.Calls().isEmpty());
  EXPECT_EQ(Stored("02", "VRMINDEPBEM").toDouble(), 1000.0);
}

TEST_F(RecoveryTest, CancelYesTicksTheConsolidationBoxAgainAndALaterSaveKeepsIt) {
  LoadCompany(QStringLiteral("01"));  // IDAGRUPCONTATIV "S"
  ClickOn(screen->chkContabeis);
  // If the click had not unticked the box, the check after Cancel would prove nothing.
  ASSERT_FALSE(screen->chkContabeis->Checked());
  Cancel(mrYes);
  EXPECT_TRUE(screen->chkContabeis->Checked());
  ExpectBrowsingWithNothingPending();  // restoring the box started no edit

  ClickOn(screen->dbcAgrupaItem);  // S -> N
  Confirm();
  EXPECT_TRUE(host.reported.isEmpty()) << Reported().toStdString();
  // The later save changes another column; an "N" here would mean that the box was ticked again on
  // screen only, with the cancelled value still in the data.
  EXPECT_EQ(Stored("01", "IDAGRUPCONTATIV").toString(), QStringLiteral("S"));
  EXPECT_EQ(Stored("01", "IDAGRUPAITEM").toString(), QStringLiteral("N"));
}

TEST_F(RecoveryTest, CancelNoKeepsTheUntickedBox) {
  LoadCompany(QStringLiteral("01"));
  ClickOn(screen->chkContabeis);
  Cancel(mrNo);
  EXPECT_FALSE(screen->chkContabeis->Checked());
  // Nothing was confirmed, so the edit is still open, unlike after a failed save.
  EXPECT_EQ(State(), dsEdit);
}

// Stages a row that another user changes after this screen has loaded it, and holds the question
// expected at Confirm.
class ConflictTest : public RecoveryTest {
 public:
  // Company 01 loaded and its minimum value changed here; another user then stores a new
  // minimum value and ungroups the items.
  void EditWhileAnotherUserSaves() {
    LoadCompany(QStringLiteral("01"));
    Retype(screen->dbeVRMINDEPBEM, QStringLiteral("77"));
    // One of the columns is also edited here and the other is not, so the question has to cover
    // both.
    host.server.Exec(QStringLiteral(
        "UPDATE PARAMEMPRESA SET VRMINDEPBEM = 1, IDAGRUPAITEM = 'N' WHERE CDEMPRESA = '01'"));
    host.server.ClearCalls();
  }
  // Each line sets the value this screen loaded against the one stored now, 326,61 → 1; the 77
  // typed here does not appear. Flags are worded, so S → N reads Sim → Não.
  const QString kQuestion = QStringLiteral(
      "Campos alterados pelo outro usuário (valor carregado → valor gravado agora):\n"
      "Valor Mínimo para Depreciação: 326,61 → 1\n"
      "Agrupar a quantidade de itens em um único bem: Sim → Não\n\n"
      "O registro de parâmetros da empresa 01 foi alterado por outro usuário. Deseja carregar "
      "os dados atuais? As alterações não gravadas serão descartadas.");
};

TEST_F(ConflictTest, AnsweredSimShowsTheOtherUsersValuesWithTheStripFree) {
  EditWhileAnotherUserSaves();
  host.dialogs.answers = {mrYes};
  Confirm();

  EXPECT_EQ(host.dialogs.Texts(), QStringList{kQuestion});
  EXPECT_EQ(host.dialogs.shown[0].type, mtConfirmation);
  EXPECT_EQ(host.dialogs.shown[0].buttons, TMsgDlgButtons(mbYes) | mbNo);
  EXPECT_TRUE(host.reported.isEmpty()) << Reported().toStdString();
  EXPECT_EQ(screen->dbeVRMINDEPBEM->Text(), QStringLiteral("1"));
  EXPECT_FALSE(screen->dbcAgrupaItem->Checked());
  // The other user's 1 stays stored: answering Sim drops the 77 instead of saving it.
  EXPECT_EQ(Stored("01", "VRMINDEPBEM").toDouble(), 1.0);
  EXPECT_TRUE(host.services.cacheRefreshes.isEmpty());
  ExpectBrowsingWithNothingPending();

  // The loaded record is the stored one: the next change goes through.
  Retype(screen->dbeVRMINDEPBEM, QStringLiteral("88"));
  Confirm();
  EXPECT_TRUE(host.reported.isEmpty()) << Reported().toStdString();
  EXPECT_EQ(Stored("01", "VRMINDEPBEM").toDouble(), 88.0);
  // Still the other user's "N": saving the minimum must not write back the "S" from the first
  // load.
  EXPECT_EQ(Stored("01", "IDAGRUPAITEM").toString(), QStringLiteral("N"));
}

TEST_F(ConflictTest, AnsweredNaoKeepsTheChangePending) {
  EditWhileAnotherUserSaves();
  host.dialogs.answers = {mrNo};
  Confirm();

  EXPECT_EQ(host.dialogs.Texts(), QStringList{kQuestion});
  EXPECT_TRUE(host.reported.isEmpty()) << Reported().toStdString();
  EXPECT_EQ(screen->dbeVRMINDEPBEM->Text(), QStringLiteral("77"));
  ExpectPending();
  // Answering Não keeps the 77 on the screen only; the row is not overwritten.
  EXPECT_EQ(Stored("01", "VRMINDEPBEM").toDouble(), 1.0);

  // Asked again at the next Confirm; Sim then loads.
  host.dialogs.answers = {mrYes};
  Confirm();
  // The list was not cleared in between, so two means one question for each Confirm.
  EXPECT_EQ(host.dialogs.shown.size(), 2);
  EXPECT_EQ(screen->dbeVRMINDEPBEM->Text(), QStringLiteral("1"));
  ExpectBrowsingWithNothingPending();
}

TEST_F(ConflictTest, RecordInsertedByAnotherUserFirst) {
  LoadCompany(QStringLiteral("04"));  // no record yet
  ClickOn(screen->rdbDepMesSeg);
  // Company 04 has no record, so this screen is about to insert one, and the other user's insert
  // gets there first.
  ASSERT_EQ(State(), dsInsert);
  host.server.Exec(
      QStringLiteral("INSERT INTO PARAMEMPRESA (CDEMPRESA, CDPICTBEM, VRMINDEPBEM, IDTPCALCDEPREC,"
                     " NRDIAAQUIBEM, IDAGRUPCONTATIV, IDUSAPTRBAIX, IDAGRUPAITEM)"
                     " VALUES ('04', 'a.9', 50, '2', '', 'N', 'S', 'N')"));
  host.dialogs.answers = {mrYes};
  Confirm();

  ASSERT_EQ(host.dialogs.shown.size(), 1);
  const QString question = host.dialogs.shown[0].text;
  // Nothing was loaded for this company, so the old side of each pair reads (vazio).
  EXPECT_TRUE(question.contains(QStringLiteral("Máscara - Classificação do Bem: (vazio) → a.9")))
      << question.toStdString();
  // The stored method "2" is shown as words, not as its code.
  EXPECT_TRUE(question.contains(QStringLiteral(
      "Cálculo da Depreciação: (vazio) → Deprecia proporcional no mesmo mês de aquisição")))
      << question.toStdString();
  EXPECT_TRUE(question.endsWith(QStringLiteral("As alterações não gravadas serão descartadas.")));
  EXPECT_TRUE(host.reported.isEmpty()) << Reported().toStdString();
  EXPECT_EQ(CheckedMethod(), QStringLiteral("rdbDeprProporMes"));
  EXPECT_EQ(screen->dbeVRMINDEPBEM->Text(), QStringLiteral("50"));
  // The other user's "2" stands, not the "4" that the radio button clicked here would have stored.
  EXPECT_EQ(Stored("04", "IDTPCALCDEPREC").toString(), QStringLiteral("2"));
  ExpectBrowsingWithNothingPending();
}

TEST_F(ConflictTest, TheSameValuesStoredAlreadyCountAsSaved) {
  // What this screen is about to send is stored already, as after a save whose answer was
  // lost: nothing to ask, the changes are merged.
  LoadCompany(QStringLiteral("01"));
  Retype(screen->dbeVRMINDEPBEM, QStringLiteral("77"));
  host.server.Exec(
      QStringLiteral("UPDATE PARAMEMPRESA SET VRMINDEPBEM = 77 WHERE CDEMPRESA = '01'"));
  Confirm();

  EXPECT_TRUE(host.dialogs.shown.isEmpty()) << host.dialogs.Texts().join(';').toStdString();
  EXPECT_TRUE(host.reported.isEmpty()) << Reported().toStdString();
  // The cache is refreshed as after an ordinary save.
  EXPECT_EQ(host.services.cacheRefreshes.size(), 1);
  ExpectBrowsingWithNothingPending();
  // A further change shows that 77 is now taken as the loaded value; with 326,61 still held as
  // such, this Confirm would run into a conflict.
  ClickOn(screen->dbcAgrupaItem);  // S -> N
  Confirm();
  EXPECT_TRUE(host.reported.isEmpty()) << Reported().toStdString();
  EXPECT_EQ(Stored("01", "IDAGRUPAITEM").toString(), QStringLiteral("N"));
  EXPECT_EQ(Stored("01", "VRMINDEPBEM").toDouble(), 77.0);
}

TEST_F(RecoveryTest, FailedCacheRefreshLeavesTheSaveMergedAndTheNextOneStored) {
  LoadCompany(QStringLiteral("02"));
  Retype(screen->dbeVRMINDEPBEM, QStringLiteral("4321"));
  // Only the cache refresh is made to fail; the save before it goes through.
  host.services.cacheFailure = QStringLiteral("disco cheio");
  Confirm();

  EXPECT_TRUE(host.reported.isEmpty()) << Reported().toStdString();
  // The failure comes as a warning dialog and not as a reported error, since the record itself is
  // stored.
  ASSERT_EQ(host.dialogs.shown.size(), 1);
  EXPECT_EQ(host.dialogs.shown[0].text,
            QStringLiteral("Não foi possível atualizar o cache local: disco cheio"));
  EXPECT_EQ(host.dialogs.shown[0].type, mtWarning);
  EXPECT_EQ(Stored("02", "VRMINDEPBEM").toDouble(), 4321.0);
  ExpectBrowsingWithNothingPending();

  host.services.cacheFailure.clear();
  ClickOn(screen->dbcAgrupaItem);  // N -> S
  Confirm();
  EXPECT_TRUE(host.reported.isEmpty()) << Reported().toStdString();
  EXPECT_EQ(Stored("02", "IDAGRUPAITEM").toString(), QStringLiteral("S"));
  // The failed attempt counts as well: one from the first save and one from this one.
  EXPECT_EQ(host.services.cacheRefreshes.size(), 2);  // tried again with the next save
  ExpectBrowsingWithNothingPending();
}

}  // namespace
