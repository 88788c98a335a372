// Choosing a company: the code check against table EMPRESA, the load of the record and of
// the mask-in-use counter from the server, and what the controls show afterwards.

#include <QLineEdit>

#include "ScreenTest.h"
#include "common/WaitUntil.h"

namespace {

class CompanyLoadTest : public ScreenTest {
 protected:
  // Company 05 gets a record with an unknown method and a lower-case flag.
  void StoreOddRecordFor05() {
    host.server.Exec(QStringLiteral(
        "INSERT INTO PARAMEMPRESA (CDEMPRESA, CDPICTBEM, VRMINDEPBEM, IDTPCALCDEPREC,"
        " NRDIAAQUIBEM, IDAGRUPCONTATIV, IDUSAPTRBAIX, IDAGRUPAITEM)"
        " VALUES ('05', 'a.9', 10, '5', '', 's', 'S', 'N')"));
  }

  QStringList Methods() const { return host.server.CalledMethods(); }
};

TEST_F(CompanyLoadTest, OneDigitIsPaddedCheckedAndLoaded) {
  host.server.Exec(QStringLiteral("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('07', ?)"),
                   {QStringLiteral("Empresa Sete Ltda.")});
  host.server.Exec(
      QStringLiteral("INSERT INTO PARAMEMPRESA (CDEMPRESA, CDPICTBEM, VRMINDEPBEM, IDTPCALCDEPREC,"
                     " NRDIAAQUIBEM, IDAGRUPCONTATIV, IDUSAPTRBAIX, IDAGRUPAITEM)"
                     " VALUES ('07', 'a.99', 12.5, '2', '', 'S', 'S', 'N')"));

  Type(QStringLiteral("7"));
  Tab();

  EXPECT_TRUE(host.dialogs.shown.isEmpty()) << host.dialogs.Texts().join(';').toStdString();
  EXPECT_EQ(screen->medEmpresa->Text(), QStringLiteral("07"));
  EXPECT_EQ(screen->edtEmpresa->Text(), QStringLiteral("Empresa Sete Ltda."));
  const QList<LocalAppServer::Call> calls = host.server.Calls();
  ASSERT_EQ(calls.size(), 2);
  EXPECT_EQ(calls[0].method, QStringLiteral("GetEmpresa"));
  EXPECT_EQ(calls[0].arguments, QVariantList{QStringLiteral("07")});
  EXPECT_EQ(calls[1].method, QStringLiteral("GetMaskJaCad"));
  EXPECT_EQ(calls[1].arguments, QVariantList{QStringLiteral("07")});
  // The record reached the controls.
  EXPECT_EQ(screen->dbeCDPICTBEM->Text(), QStringLiteral("a.99"));
  EXPECT_EQ(screen->dbeVRMINDEPBEM->Text(), QStringLiteral("12,5"));
  EXPECT_EQ(CheckedMethod(), QStringLiteral("rdbDeprProporMes"));
  EXPECT_TRUE(screen->chkContabeis->Checked());
  EXPECT_TRUE(screen->dbcUtilizaPtrBaix->Checked());
  EXPECT_FALSE(screen->dbcAgrupaItem->Checked());
  EXPECT_EQ(State(), dsBrowse);
  // One wait display for each of the two calls, over the main window, kind 6; none left.
  ASSERT_EQ(host.waitDisplay.shown.size(), 2);
  for (const auto& shown : host.waitDisplay.shown) EXPECT_EQ(shown.kind, 6);
  EXPECT_EQ(host.waitDisplay.hides, 2);
  EXPECT_FALSE(host.waitDisplay.visible);
}

TEST_F(CompanyLoadTest, RejectedCodeReturnsTheFocusAndFetchesNothing) {
  const struct {
    const char* typed;
    const char* message;
    const char* codeShown;
  } cases[] = {
      {"", "Empresa deve ser informada.", ""},
      {"9", "Empresa não cadastrada.", "09"},
      {"66", "Empresa não cadastrada.", "66"},
  };
  LoadCompany(QStringLiteral("01"));
  ASSERT_EQ(screen->cdsParamEmpresaCDEMPRESA->AsString(), QStringLiteral("01"));
  for (const auto& each : cases) {
    SCOPED_TRACE(each.typed);
    host.dialogs.shown.clear();
    host.server.ClearCalls();
    LoadCompany(QString::fromUtf8(each.typed));

    EXPECT_EQ(host.dialogs.Texts(), QStringList{QString::fromUtf8(each.message)});
    EXPECT_EQ(FocusedName(), QStringLiteral("medEmpresa"));
    // An untouched position of the mask reads as its blank.
    EXPECT_EQ(screen->medEmpresa->Text().trimmed(), QString::fromUtf8(each.codeShown));
    EXPECT_TRUE(host.server.Calls().isEmpty());
    EXPECT_TRUE(host.waitDisplay.shown.size() == 2);  // only the first load's
    // The previous company's record and choices stay.
    EXPECT_EQ(screen->cdsParamEmpresaCDEMPRESA->AsString(), QStringLiteral("01"));
    EXPECT_TRUE(screen->chkContabeis->Checked());
    EXPECT_EQ(CheckedMethod(), QStringLiteral("rdbDepreIntegMes"));
    EXPECT_EQ(State(), dsBrowse);
  }
}

TEST_F(CompanyLoadTest, LeavingTheStripAgainLoadsAgain) {
  LoadCompany(QStringLiteral("01"));
  screen->medEmpresa->SetFocus();
  Tab();
  EXPECT_EQ(Methods(), (QStringList{"GetEmpresa", "GetMaskJaCad", "GetEmpresa", "GetMaskJaCad"}));
  EXPECT_EQ(screen->edtEmpresa->Text(), QStringLiteral("Matriz Industrial Ltda."));
  EXPECT_EQ(State(), dsBrowse);
}

// What a load shows, after an earlier company set the controls (or on the fresh screen).
struct LoadCase {
  const char* before;  // company loaded first, or nullptr
  const char* code;
  const char* method;  // the checked radio
  bool contabeis;
  bool dayLabelEnabled;
  bool dayEnabled;
  TColor dayColor;
  bool maskEnabled;
  TColor maskColor;
  const char* maskText;
  const char* minimumText;
  const char* focus;  // nullptr: anywhere that can hold it
};

const LoadCase kLoads[] = {
    // Method "1", consolidation "S", mask in use (CONTADOR 3).
    {nullptr, "01", "rdbDepreIntegMes", true, false, false, clBtnFace, false, clBtnFace,
     "a.9999.999", "326,61", nullptr},
    // Method "3": the day is offered and takes the focus; "N" clears the box; mask free.
    {"01", "02", "rdbAvaliaAquisiMesInici", false, true, true, clInfoBk, true, clWindow, "a.99.999",
     "1000", "dbeNRDIAAQUIBEM"},
    // Method "4" after "3": the day is closed again. No classification uses 03's stored mask.
    {"02", "03", "rdbDepMesSeg", false, false, false, clBtnFace, true, clWindow, "a.999", "500",
     nullptr},
    // No record: the radios stay as they were; the day edit follows the day radio, greyed.
    {"02", "04", "rdbAvaliaAquisiMesInici", false, false, true, clBtnFace, true, clWindow, "", "",
     nullptr},
    {nullptr, "04", "rdbDepreIntegMes", false, false, false, clBtnFace, true, clWindow, "", "",
     nullptr},
    // Method "5" unchecks every radio and no handler runs; "s" is not "S".
    {"01", "05", "none", false, false, false, clBtnFace, true, clWindow, "a.9", "10", nullptr},
    {"02", "05", "none", false, true, true, clInfoBk, true, clWindow, "a.9", "10", nullptr},
};

TEST_F(CompanyLoadTest, WhatEachRecordShows) {
  StoreOddRecordFor05();
  for (const LoadCase& each : kLoads) {
    SCOPED_TRACE(std::string(each.before ? each.before : "-") + " then " + each.code);
    // Each case on a freshly opened screen.
    host.Close();
    screen = host.Open();
    ASSERT_NE(screen, nullptr);
    if (each.before) LoadCompany(QString::fromUtf8(each.before));
    host.server.ClearCalls();
    LoadCompany(QString::fromUtf8(each.code));

    EXPECT_TRUE(host.dialogs.shown.isEmpty()) << host.dialogs.Texts().join(';').toStdString();
    EXPECT_EQ(Methods(), (QStringList{"GetEmpresa", "GetMaskJaCad"}));
    EXPECT_EQ(CheckedMethod(), QString::fromUtf8(each.method));
    EXPECT_EQ(screen->chkContabeis->Checked(), each.contabeis);
    EXPECT_EQ(screen->lblNRDIAAQUIBEM->Enabled(), each.dayLabelEnabled);
    EXPECT_EQ(screen->dbeNRDIAAQUIBEM->Enabled(), each.dayEnabled);
    EXPECT_EQ(screen->dbeNRDIAAQUIBEM->Color(), each.dayColor);
    EXPECT_EQ(screen->dbeCDPICTBEM->Enabled(), each.maskEnabled);
    EXPECT_EQ(screen->dbeCDPICTBEM->Color(), each.maskColor);
    EXPECT_EQ(screen->dbeCDPICTBEM->Text(), QString::fromUtf8(each.maskText));
    EXPECT_EQ(screen->dbeVRMINDEPBEM->Text(), QString::fromUtf8(each.minimumText));
    if (each.focus) {
      EXPECT_EQ(FocusedName(), QString::fromUtf8(each.focus));
    }
    // Wherever the focus went, it is not left on a control that cannot hold it.
    if (Focused()) {
      EXPECT_TRUE(Focused()->CanFocus()) << FocusedName().toStdString();
    }
    // No load leaves browse state or enables Confirm and Cancel.
    EXPECT_EQ(State(), dsBrowse);
    EXPECT_EQ(screen->cdsParamEmpresa->ChangeCount(), 0);
    EXPECT_FALSE(screen->sbtConfirma->Enabled());
    EXPECT_FALSE(screen->sbtCancela->Enabled());
    EXPECT_TRUE(StripUnlocked());
    host.dialogs.shown.clear();
  }
}

TEST_F(CompanyLoadTest, LookupWritesCodeAndNameAndLoadsOnlyOnLeaving) {
  LoadCompany(QStringLiteral("01"));
  host.server.ClearCalls();
  screen->medEmpresa->SetFocus();
  ModalScript script([](QDialog* dialog) {
    auto* filter = dialog->findChild<QLineEdit*>(QStringLiteral("edtFiltro"));
    ASSERT_NE(filter, nullptr);
    QTest::keyClicks(filter, QStringLiteral("Agropecu"));
    QTest::keyClick(filter, Qt::Key_Return);
  });
  ClickOn(screen->btpEmpresa);
  ASSERT_TRUE(script.Ran());
  EXPECT_EQ(screen->medEmpresa->Text(), QStringLiteral("05"));
  EXPECT_EQ(screen->edtEmpresa->Text(), QStringLiteral("Agropecuária Vale Verde S.A."));
  // The code change cleared the texts that depend on the company; nothing was fetched yet.
  EXPECT_EQ(screen->dbeCDPICTBEM->Text(), QString());
  EXPECT_EQ(screen->dbeVRMINDEPBEM->Text(), QString());
  EXPECT_TRUE(host.server.Calls().isEmpty());
  EXPECT_EQ(screen->cdsParamEmpresaCDEMPRESA->AsString(), QStringLiteral("01"));

  Tab();
  EXPECT_EQ(Methods(), (QStringList{"GetEmpresa", "GetMaskJaCad"}));
  EXPECT_TRUE(screen->cdsParamEmpresa->IsEmpty());
  EXPECT_EQ(screen->edtEmpresa->Text(), QStringLiteral("Agropecuária Vale Verde S.A."));
}

TEST_F(CompanyLoadTest, LookupClickedFromOutsideTheStripLoadsTheChosenCompanyBeforeAnEdit) {
  // After a load the focus is on the parameters; the lookup button takes no focus, so the
  // user reaches it without entering the strip.
  LoadCompany(QStringLiteral("01"));
  screen->dbeVRMINDEPBEM->SetFocus();
  ModalScript script([](QDialog* dialog) {
    auto* filter = dialog->findChild<QLineEdit*>(QStringLiteral("edtFiltro"));
    ASSERT_NE(filter, nullptr);
    QTest::keyClicks(filter, QStringLiteral("Distribuidora"));
    QTest::keyClick(filter, Qt::Key_Return);
  });
  ClickOn(screen->btpEmpresa);
  ASSERT_TRUE(script.Ran());
  ASSERT_EQ(screen->medEmpresa->Text(), QStringLiteral("03"));
  ASSERT_TRUE(WaitUntil([this] { return QApplication::focusWidget() != nullptr; }));

  // The user goes on to the minimum value: company 03 is loaded before anything is typed,
  // and the save goes to 03 alone.
  const QVariant minimumOf01 = Stored(QStringLiteral("01"), QStringLiteral("VRMINDEPBEM"));
  Retype(screen->dbeVRMINDEPBEM, QStringLiteral("77"));
  EXPECT_EQ(screen->cdsParamEmpresaCDEMPRESA->AsString(), QStringLiteral("03"));
  EXPECT_EQ(screen->cdsParamEmpresaIDTPCALCDEPREC->AsString(), QStringLiteral("4"));
  ClickOn(screen->sbtConfirma);
  EXPECT_TRUE(host.dialogs.shown.isEmpty()) << host.dialogs.Texts().join(';').toStdString();
  EXPECT_TRUE(host.reported.isEmpty()) << host.reported.join(';').toStdString();
  EXPECT_EQ(Stored(QStringLiteral("03"), QStringLiteral("VRMINDEPBEM")).toDouble(), 77.0);
  EXPECT_EQ(Stored(QStringLiteral("03"), QStringLiteral("IDTPCALCDEPREC")),
            QVariant(QStringLiteral("4")));
  EXPECT_EQ(Stored(QStringLiteral("01"), QStringLiteral("VRMINDEPBEM")), minimumOf01);
}

}  // namespace

namespace {

TEST_F(CompanyLoadTest, TypingACodeClearsTheTextsThatDependOnTheCompany) {
  LoadCompany(QStringLiteral("02"));  // day "15", mask and minimum shown
  screen->dbeTipoFornec->SetText(QStringLiteral("001"));
  screen->edtNMRAZSOCFORN->SetText(QStringLiteral("Seguradoras"));
  screen->medEmpresa->SetFocus();
  Key(Qt::Key_End);
  Key(Qt::Key_Backspace);

  for (TCustomEdit* edit : std::initializer_list<TCustomEdit*>{
           screen->edtEmpresa, screen->edtNMRAZSOCFORN, screen->dbeTipoFornec, screen->dbeCDPICTBEM,
           screen->dbeVRMINDEPBEM, screen->dbeNRDIAAQUIBEM})
    EXPECT_EQ(edit->Text(), QString()) << edit->Name().toStdString();
  // Only texts: the choices and the record stay until the next load.
  EXPECT_EQ(CheckedMethod(), QStringLiteral("rdbAvaliaAquisiMesInici"));
  EXPECT_EQ(screen->cdsParamEmpresaCDEMPRESA->AsString(), QStringLiteral("02"));
  EXPECT_EQ(State(), dsBrowse);
}

TEST_F(CompanyLoadTest, CodeEditTakesOnlyDigitsTwoAtMost) {
  const struct {
    const char* typed;
    const char* shown;
  } cases[] = {{"a1b", "1"}, {"1x2", "12"}, {"123", "12"}, {"-.", ""}};
  for (const auto& each : cases) {
    SCOPED_TRACE(each.typed);
    Retype(screen->medEmpresa, QString::fromUtf8(each.typed));
    EXPECT_EQ(screen->medEmpresa->Text().trimmed(), QString::fromUtf8(each.shown));
  }
}

TEST_F(CompanyLoadTest, EveryLookupListsTheCompaniesAsTheyAreNow) {
  screen->medEmpresa->SetFocus();
  {
    ModalScript first([](QDialog* dialog) { dialog->reject(); });
    ClickOn(screen->btpEmpresa);
    ASSERT_TRUE(first.Ran());
  }
  host.server.Exec(QStringLiteral("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('06', ?)"),
                   {QStringLiteral("Nova Empresa Ltda.")});
  ModalScript second([](QDialog* dialog) {
    auto* filter = dialog->findChild<QLineEdit*>(QStringLiteral("edtFiltro"));
    ASSERT_NE(filter, nullptr);
    QTest::keyClicks(filter, QStringLiteral("Nova"));
    QTest::keyClick(filter, Qt::Key_Return);
  });
  ClickOn(screen->btpEmpresa);
  ASSERT_TRUE(second.Ran());
  EXPECT_EQ(screen->medEmpresa->Text(), QStringLiteral("06"));
  EXPECT_EQ(screen->edtEmpresa->Text(), QStringLiteral("Nova Empresa Ltda."));
}

TEST_F(CompanyLoadTest, LoadWithoutARecordClearsTheSupplierName) {
  LoadCompany(QStringLiteral("04"));
  // The same code left again: only the load itself can clear the name now.
  screen->edtNMRAZSOCFORN->SetText(QStringLiteral("nome anterior"));
  screen->medEmpresa->SetFocus();
  Tab();
  EXPECT_EQ(screen->edtNMRAZSOCFORN->Text(), QString());
}

TEST_F(CompanyLoadTest, FailedRemoteCallOfTheLoadHidesTheWaitAndResetsTheBoxGuard) {
  struct Case {
    const char* failing;
    std::function<void(LocalAppServer&)> breakServer;
    const char* recordShown;  // the company whose record the data set holds afterwards
    bool contabeis;
    const char* supplier;  // the supplier code shown: cleared, or the new record's
  };
  const Case cases[] = {
      {"GetEmpresa", [](LocalAppServer& server) { server.Stop(); }, "02", false, ""},
      // Without the classifications table the mask-in-use count cannot be read.
      {"GetMaskJaCad",
       [](LocalAppServer& server) { server.Exec(QStringLiteral("DROP TABLE CLASSIFBEM")); }, "01",
       true, "001"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.failing);
    host.Close();
    screen = host.Open();
    ASSERT_NE(screen, nullptr);
    LoadCompany(QStringLiteral("02"));
    each.breakServer(host.server);
    host.reported.clear();
    host.dialogs.shown.clear();
    screen->dbeTipoFornec->SetText(QStringLiteral("001"));
    LoadCompany(QStringLiteral("01"));

    EXPECT_EQ(host.reported.size() + host.dialogs.shown.size(), 1)
        << host.reported.join(';').toStdString() << host.dialogs.Texts().join(';').toStdString();
    EXPECT_FALSE(host.waitDisplay.visible);
    EXPECT_EQ(host.waitDisplay.shown.size(), host.waitDisplay.hides);
    EXPECT_TRUE(stchkCont.isEmpty());
    EXPECT_EQ(screen->dbeTipoFornec->Text(), QString::fromUtf8(each.supplier));
    EXPECT_EQ(screen->cdsParamEmpresaCDEMPRESA->AsString(), QString::fromUtf8(each.recordShown));
    EXPECT_EQ(screen->chkContabeis->Checked(), each.contabeis);
    host.server.Start();
  }
}

// Tab out of the strip aims at the mask edit; loading company 01 then locks that edit, and
// the focus goes on to the next control instead.
TEST_F(CompanyLoadTest, FocusGoesOnWhenTheLoadLocksItsTarget) {
  LoadCompany(QStringLiteral("01"));
  ASSERT_FALSE(screen->dbeCDPICTBEM->Enabled());
  EXPECT_EQ(Focused(), screen->dbeVRMINDEPBEM) << FocusedName().toStdString();
}

}  // namespace
