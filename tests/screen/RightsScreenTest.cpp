// The screen under a server that requires a login and enforces rights per company: a
// company the user may only read loads and takes no edit from any input, a company the user
// may not read is refused at the company check (typed or looked up), a company the user may
// change is edited and saved as ever; and without a login nothing is limited.

#include <QLineEdit>

#include "ScreenTest.h"
#include "common/WaitUntil.h"

namespace {

using appserver::Right;

const QString kReadOnlyText = QStringLiteral(
    "Somente consulta: você não tem permissão para alterar os parâmetros desta empresa.");

QString readRefusal(const QString& company) {
  return QStringLiteral("Você não tem permissão para consultar os parâmetros da empresa %1.")
      .arg(company);
}

class RightsScreenTest : public ScreenTest {
 public:
  void SetUp() override {
    // Company 03 read-only and 02 changeable for the reader; 03 changeable for the accountant.
    host.server.RequireLogin(
        {{"leitor", "senha do leitor", {{"03", Right::Consultar}, {"02", Right::Alterar}}},
         {"contador", "senha do contador", {{"03", Right::Alterar}}}});
    host.services.loginUser = QStringLiteral("leitor");
    host.services.loginPassword = QStringLiteral("senha do leitor");
    ScreenTest::SetUp();
  }

  // The screen opened again by another user.
  void ReopenAs(const QString& user, const QString& password) {
    host.Close();
    host.services.loginUser = user;
    host.services.loginPassword = password;
    screen = host.Open();
    ASSERT_NE(screen, nullptr);
    host.server.ClearCalls();
  }

  // The controls through which a user changes the parameters.
  QList<TWinControl*> ParameterControls() const {
    return {screen->dbcUtilizaPtrBaix,
            screen->dbeCDPICTBEM,
            screen->dbeVRMINDEPBEM,
            screen->dbcAgrupaItem,
            screen->rdbDepreIntegMes,
            screen->rdbDeprProporMes,
            screen->rdbAvaliaAquisiMesInici,
            screen->dbeNRDIAAQUIBEM,
            screen->rdbDepMesSeg,
            screen->chkContabeis};
  }
  // What the user sees of the parameters.
  QStringList Shown() const {
    return {screen->dbeCDPICTBEM->Text(),
            screen->dbeVRMINDEPBEM->Text(),
            screen->dbeNRDIAAQUIBEM->Text(),
            CheckedMethod(),
            screen->chkContabeis->Checked() ? "contabeis" : "-",
            screen->dbcUtilizaPtrBaix->Checked() ? "ptrbaix" : "-",
            screen->dbcAgrupaItem->Checked() ? "agrupa" : "-"};
  }
};

TEST_F(RightsScreenTest, ACompanyTheUserMayOnlyReadLoadsAndNoInputStartsAnEdit) {
  LoadCompany(QStringLiteral("03"));
  ASSERT_TRUE(host.dialogs.shown.isEmpty()) << host.dialogs.Texts().join(';').toStdString();
  EXPECT_EQ(screen->cdsParamEmpresaCDEMPRESA->AsString(), QStringLiteral("03"));
  EXPECT_EQ(screen->edtEmpresa->Text(), QStringLiteral("Distribuidora Sul Ltda."));
  const QStringList loaded = Shown();
  EXPECT_EQ(loaded.at(0), QStringLiteral("a.999"));
  EXPECT_EQ(loaded.at(3), QStringLiteral("rdbDepMesSeg"));
  EXPECT_EQ(host.services.status, kReadOnlyText);
  // The radios and the consolidation box look locked.
  for (TWinControl* control : {static_cast<TWinControl*>(screen->rdbDepreIntegMes),
                               static_cast<TWinControl*>(screen->rdbDepMesSeg),
                               static_cast<TWinControl*>(screen->chkContabeis)})
    EXPECT_FALSE(control->Widget()->isEnabled()) << control->Name().toStdString();

  // Clicks on every control, then the keys that would save or cancel.
  for (TWinControl* control : ParameterControls()) ClickOn(control);
  ClickOn(screen->btpTipoForn);
  Key(Qt::Key_S, Qt::ControlModifier);
  Key(Qt::Key_Escape);
  Confirm();
  EXPECT_EQ(State(), dsBrowse);
  EXPECT_EQ(Shown(), loaded);
  EXPECT_FALSE(screen->sbtConfirma->Enabled());
  EXPECT_FALSE(screen->sbtCancela->Enabled());
  EXPECT_TRUE(StripUnlocked());

  // The keyboard reaches the parameters for reading, and changes none: in each control that
  // Tab reaches, the keys that type, toggle, delete and paste.
  QStringList visited;
  for (int step = 0; step < 8; ++step) {
    Tab();
    visited << FocusedName();
    if (Focused() == screen->medEmpresa) continue;
    Type(QStringLiteral("7"));
    Key(Qt::Key_Space);
    Key(Qt::Key_Delete);
    Key(Qt::Key_Backspace);
    Key(Qt::Key_V, Qt::ControlModifier);
    Key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(State(), dsBrowse) << FocusedName().toStdString();
  }
  EXPECT_TRUE(visited.contains(QStringLiteral("dbeVRMINDEPBEM")))
      << visited.join(' ').toStdString();
  EXPECT_TRUE(visited.contains(QStringLiteral("dbcUtilizaPtrBaix")))
      << visited.join(' ').toStdString();
  EXPECT_EQ(Shown(), loaded);
  EXPECT_EQ(Saves(), 0);
  EXPECT_TRUE(host.dialogs.shown.isEmpty()) << host.dialogs.Texts().join(';').toStdString();
  EXPECT_TRUE(host.reported.isEmpty()) << host.reported.join(';').toStdString();
}

TEST_F(RightsScreenTest, ACompanyTheUserMayNotReadIsRefusedAtTheCompanyCheckTypedOrLookedUp) {
  LoadCompany(QStringLiteral("01"));
  EXPECT_EQ(host.dialogs.Texts(), QStringList{readRefusal("01")});
  EXPECT_EQ(FocusedName(), QStringLiteral("medEmpresa"));
  EXPECT_EQ(screen->medEmpresa->Text(), QStringLiteral("01"));
  EXPECT_EQ(screen->edtEmpresa->Text(), QString());
  EXPECT_TRUE(host.server.Calls().isEmpty());
  EXPECT_TRUE(screen->cdsParamEmpresa->IsEmpty());

  // The lookup lists every company; choosing one the user may not read ends the same way.
  host.dialogs.shown.clear();
  ModalScript script([](QDialog* dialog) {
    auto* filter = dialog->findChild<QLineEdit*>(QStringLiteral("edtFiltro"));
    ASSERT_NE(filter, nullptr);
    QTest::keyClicks(filter, QStringLiteral("Matriz"));
    QTest::keyClick(filter, Qt::Key_Return);
  });
  ClickOn(screen->btpEmpresa);
  ASSERT_TRUE(script.Ran());
  ASSERT_TRUE(WaitUntil([this] { return QApplication::focusWidget() != nullptr; }));
  Tab();
  EXPECT_EQ(host.dialogs.Texts(), QStringList{readRefusal("01")});
  EXPECT_EQ(FocusedName(), QStringLiteral("medEmpresa"));
  EXPECT_TRUE(host.server.Calls().isEmpty());
}

TEST_F(RightsScreenTest, AfterAReadOnlyCompanyOneTheUserMayChangeIsEditedAndSaved) {
  LoadCompany(QStringLiteral("03"));
  ASSERT_EQ(host.services.status, kReadOnlyText);
  LoadCompany(QStringLiteral("02"));
  EXPECT_EQ(host.services.status, QString());
  // Company 02 uses the day-threshold method: its day is there to be changed.
  EXPECT_EQ(CheckedMethod(), QStringLiteral("rdbAvaliaAquisiMesInici"));
  EXPECT_TRUE(screen->dbeNRDIAAQUIBEM->Widget()->isEnabled());
  EXPECT_EQ(screen->dbeNRDIAAQUIBEM->Color(), clInfoBk);
  Retype(screen->dbeVRMINDEPBEM, QStringLiteral("321"));
  EXPECT_TRUE(Editing());
  Confirm();
  EXPECT_TRUE(host.dialogs.shown.isEmpty()) << host.dialogs.Texts().join(';').toStdString();
  EXPECT_EQ(Stored(QStringLiteral("02"), QStringLiteral("VRMINDEPBEM")).toDouble(), 321.0);

  // Back to 03: read-only again, with its own method's state.
  LoadCompany(QStringLiteral("03"));
  EXPECT_EQ(host.services.status, kReadOnlyText);
  EXPECT_EQ(CheckedMethod(), QStringLiteral("rdbDepMesSeg"));
  ClickOn(screen->rdbDeprProporMes);
  EXPECT_EQ(CheckedMethod(), QStringLiteral("rdbDepMesSeg"));
  EXPECT_EQ(State(), dsBrowse);
  // Closing the screen takes its notice off the status bar.
  host.Close();
  EXPECT_EQ(host.services.status, QString());
}

TEST_F(RightsScreenTest, TheAccountantOfACompanyChangesItAndTheHistoryNamesThem) {
  ReopenAs(QStringLiteral("contador"), QStringLiteral("senha do contador"));
  LoadCompany(QStringLiteral("03"));
  EXPECT_EQ(host.services.status, QString());
  Retype(screen->dbeVRMINDEPBEM, QStringLiteral("42"));
  Confirm();
  EXPECT_TRUE(host.dialogs.shown.isEmpty()) << host.dialogs.Texts().join(';').toStdString();
  EXPECT_EQ(Stored(QStringLiteral("03"), QStringLiteral("VRMINDEPBEM")).toDouble(), 42.0);
  EXPECT_EQ(host.server
                .Scalar("SELECT NMUSUARIO || '/' || IDVERIFICADO FROM PARAMEMPRESAHIST"
                        " WHERE CDEMPRESA = '03'")
                .toString(),
            QStringLiteral("contador/S"));
  LoadCompany(QStringLiteral("02"));
  EXPECT_EQ(host.dialogs.Texts(), QStringList{readRefusal("02")});
}

// Where no login is asked for, everybody may do everything.
class NoLoginRightsScreenTest : public ScreenTest {};

TEST_F(NoLoginRightsScreenTest, EveryCompanyLoadsForChanging) {
  for (const QString& company : {QStringLiteral("01"), QStringLiteral("03")}) {
    LoadCompany(company);
    EXPECT_EQ(host.services.status, QString());
    EXPECT_TRUE(screen->dbeVRMINDEPBEM->Widget()->isEnabled());
  }
  Retype(screen->dbeVRMINDEPBEM, QStringLiteral("11"));
  Confirm();
  EXPECT_EQ(Stored(QStringLiteral("03"), QStringLiteral("VRMINDEPBEM")).toDouble(), 11.0);
}

}  // namespace
