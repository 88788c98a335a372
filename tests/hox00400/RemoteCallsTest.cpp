// The four remote methods along the module's one call path, driven through the screen's
// handlers that call them, against the real server: what each sends, what it loads, and a
// refused result that raises and leaves the data set as it was.
#include "vcl/DBClient.h"
#include "ModuleTestSupport.h"
#include "vcl/SysUtils.h"

namespace moduletest {
namespace {

class RemoteCallsTest : public OpenScreenTest {
 protected:
  void SetUp() override {
    OpenScreenTest::SetUp();
    // Drops whatever the opening sent, so that the tests can count their own calls exactly.
    server_.ClearCalls();
  }

  // Makes the server's reads of a table fail, so that it refuses the calls that read it.
  void BreakTable(const QString& table) {
    // A rename keeps the rows but makes a statement that names the table fail. The one argument
    // fills both places: TIPOFORN becomes TIPOFORN_FORA.
    server_.Exec(QStringLiteral("ALTER TABLE %1 RENAME TO %1_FORA").arg(table));
  }

  // The message of what `action` raised; empty when it raised nothing.
  static QString RaisedMessage(const std::function<void()>& action) {
    try {
      action();
    } catch (const Exception& error) {
      return error.Message();
    }
    return QString();
  }

  // Walks the data set to its end, which moves its cursor. After several records the cursor rests
  // on the last, so a test that then wants the first one calls First() again; with a single record
  // it has not moved.
  QStringList SupplierCodes() const {
    QStringList codes;
    for (screen_->cdsTipoForn->First(); !screen_->cdsTipoForn->Eof(); screen_->cdsTipoForn->Next())
      codes.append(screen_->cdsTipoFornCDTIPOFORN->AsString());
    return codes;
  }
};

// One company as typed and as expected back. `typed` goes into the field and `code` is what must
// reach the server; `records` is 0 for a company without parameters, whose record fields are then
// not compared. `maskInUse` is the expected mask counter and is compared in either case.
struct CompanyCase {
  const char* typed;
  const char* code;
  int records;
  const char* name;
  const char* mask;
  double minimum;
  const char* method;
  const char* day;
  const char* supplierType;
  const char* supplierName;
  const char* consolidate;
  double maskInUse;
};

TEST_F(RemoteCallsTest, CompanyLoadFillsTheRecordAndTheMaskCounterFromTheServer) {
  // The typed codes cover both forms: "1" must be sent as "01", while "02" is already complete.
  // Company 05 has no parameter record and still must load without a message.
  const CompanyCase cases[] = {
      {"1", "01", 1, "Matriz Industrial Ltda.", "a.9999.999", 326.61, "1", "", "001", "Seguradoras",
       "S", 3},
      {"02", "02", 1, "Filial Comércio e Serviços S.A.", "a.99.999", 1000.0, "3", "15", "", "", "N",
       0},
      {"3", "03", 1, "Distribuidora Sul Ltda.", "a.999", 500.0, "4", "", "002", "Transportadoras",
       "N", 0},
      {"5", "05", 0, "", "", 0, "", "", "", "", "", 0},
  };
  for (const CompanyCase& c : cases) {
    SCOPED_TRACE(c.typed);
    server_.ClearCalls();
    LoadCompany(screen_, QString::fromUtf8(c.typed));

    const QList<LocalAppServer::Call> calls = server_.Calls();
    // Exactly two calls, in this order and with the same completed code: first the record, then
    // the mask counter.
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].method, QStringLiteral("GetEmpresa"));
    EXPECT_EQ(calls[0].arguments, QVariantList{QString::fromUtf8(c.code)});
    EXPECT_EQ(calls[1].method, QStringLiteral("GetMaskJaCad"));
    EXPECT_EQ(calls[1].arguments, QVariantList{QString::fromUtf8(c.code)});

    TClientDataSet* record = screen_->cdsParamEmpresa;
    EXPECT_EQ(record->RecordCount(), c.records);
    EXPECT_EQ(record->State(), dsBrowse);
    // Loading must not count as editing: with a change log left over from the load, a later
    // confirm would have something to send that the user never entered.
    EXPECT_EQ(record->ChangeCount(), 0);
    if (c.records > 0) {
      EXPECT_EQ(screen_->cdsParamEmpresaCDEMPRESA->AsString(), QString::fromUtf8(c.code));
      EXPECT_EQ(screen_->cdsParamEmpresaNMEMPRESA->AsString(), QString::fromUtf8(c.name));
      EXPECT_EQ(screen_->cdsParamEmpresaCDPICTBEM->AsString(), QString::fromUtf8(c.mask));
      EXPECT_DOUBLE_EQ(screen_->cdsParamEmpresaVRMINDEPBEM->AsFloat(), c.minimum);
      EXPECT_EQ(screen_->cdsParamEmpresaIDTPCALCDEPREC->AsString(), QString::fromUtf8(c.method));
      EXPECT_EQ(screen_->cdsParamEmpresaNRDIAAQUIBEM->AsString(), QString::fromUtf8(c.day));
      EXPECT_EQ(screen_->cdsParamEmpresaCDTIPOFORN->AsString(), QString::fromUtf8(c.supplierType));
      EXPECT_EQ(screen_->cdsParamEmpresaNMTIPOFORN->AsString(), QString::fromUtf8(c.supplierName));
      EXPECT_EQ(screen_->cdsParamEmpresaIDAGRUPCONTATIV->AsString(),
                QString::fromUtf8(c.consolidate));
    }
    // Holds for company 05 too: its counter comes back as one row with the value 0, not as an
    // empty data set.
    ASSERT_EQ(screen_->cdsMaskJaCad->RecordCount(), 1);
    EXPECT_DOUBLE_EQ(screen_->cdsMaskJaCadCONTADOR->AsFloat(), c.maskInUse);
  }
  EXPECT_TRUE(dialogs_.shown.isEmpty());
}

TEST_F(RemoteCallsTest, RefusedCompanyReadRaisesAndKeepsTheLoadedRecord) {
  LoadCompany(screen_, QStringLiteral("02"));
  // Broken after company 02 is loaded, so that there is a record which the refused call could
  // lose.
  BreakTable(QStringLiteral("PARAMEMPRESA"));
  server_.ClearCalls();

  EXPECT_EQ(RaisedMessage([&] { LoadCompany(screen_, QStringLiteral("01")); }),
            QStringLiteral("Erro ao ler o banco de dados."));
  EXPECT_EQ(server_.CalledMethods(), QStringList{QStringLiteral("GetEmpresa")})
      << "the load stops at the refused call";
  // Company 01 was asked for, but the record is still 02's, down to its day 15.
  EXPECT_EQ(screen_->cdsParamEmpresa->RecordCount(), 1);
  EXPECT_EQ(screen_->cdsParamEmpresaCDEMPRESA->AsString(), QStringLiteral("02"));
  EXPECT_EQ(screen_->cdsParamEmpresaNRDIAAQUIBEM->AsString(), QStringLiteral("15"));
  EXPECT_EQ(screen_->cdsParamEmpresa->ChangeCount(), 0);
}

TEST_F(RemoteCallsTest, RefusedMaskCounterRaisesAndKeepsTheCounter) {
  LoadCompany(screen_, QStringLiteral("01"));
  ASSERT_DOUBLE_EQ(screen_->cdsMaskJaCadCONTADOR->AsFloat(), 3);
  // The record's call gets by without this table and the counter's call does not, so the failure
  // falls between the two.
  BreakTable(QStringLiteral("CLASSIFBEM"));

  EXPECT_EQ(RaisedMessage([&] { LoadCompany(screen_, QStringLiteral("03")); }),
            QStringLiteral("Erro ao ler o banco de dados."));
  EXPECT_EQ(screen_->cdsParamEmpresaCDEMPRESA->AsString(), QStringLiteral("03"))
      << "the record's call had succeeded";
  // The 3 belongs to company 01. Company 03's own counter is 0, as in the load test above, so a 3
  // here shows that the old row was not replaced.
  EXPECT_EQ(screen_->cdsMaskJaCad->RecordCount(), 1);
  EXPECT_DOUBLE_EQ(screen_->cdsMaskJaCadCONTADOR->AsFloat(), 3);
}

TEST_F(RemoteCallsTest, SupplierTypeLookupAsksForTheWholeList) {
  // The lookup starts an edit of the record, which locks the company strip: the user has
  // left it by then.
  LoadCompany(screen_, QStringLiteral("01"));
  server_.ClearCalls();
  bool flag = true;
  // Runs the button's handler directly, with the flag preset to true, which the handler must leave
  // as it is.
  screen_->btpTipoForn->OnBeforePesq(screen_->btpTipoForn, flag);
  EXPECT_TRUE(flag);
  const QList<LocalAppServer::Call> calls = server_.Calls();
  ASSERT_EQ(calls.size(), 1);
  EXPECT_EQ(calls[0].method, QStringLiteral("GetTipoForn"));
  // An empty code with "T" asks for the full list. The check of a typed code sends the reverse:
  // the code, and an empty second argument.
  EXPECT_EQ(calls[0].arguments, (QVariantList{QString(), QStringLiteral("T")}));
  EXPECT_EQ(SupplierCodes(), (QStringList{QStringLiteral("001"), QStringLiteral("002"),
                                          QStringLiteral("003"), QStringLiteral("004")}));
  screen_->cdsTipoForn->First();
  EXPECT_EQ(screen_->cdsTipoFornNMTIPOFORN->AsString(), QStringLiteral("Seguradoras"));
}

struct SupplierCase {
  const char* typed;
  const char* sent;
  const char* name;  // nullptr: no such supplier type
};

TEST_F(RemoteCallsTest, SupplierTypeCheckAsksForTheTypedCode) {
  // Short codes are completed to three digits before they are sent, "1" as "001". The last case is
  // a code the server does not know.
  const SupplierCase cases[] = {
      {"1", "001", "Seguradoras"},
      {"004", "004", "Locação de veículos"},
      {"9", "009", nullptr},
  };
  for (const SupplierCase& c : cases) {
    SCOPED_TRACE(c.typed);
    server_.ClearCalls();
    dialogs_.shown.clear();
    screen_->dbeTipoFornec->SetText(QString::fromUtf8(c.typed));
    if (c.name) {
      screen_->dbeTipoFornec->OnExit(screen_->dbeTipoFornec);
    } else {
      // EAbort is the VCL's silent exception, raised to stop an action without a message of its
      // own, so the one dialog counted below is the whole report.
      EXPECT_THROW(screen_->dbeTipoFornec->OnExit(screen_->dbeTipoFornec), EAbort);
      EXPECT_EQ(dialogs_.shown.size(), 1) << "an unknown code is reported";
    }

    const QList<LocalAppServer::Call> calls = server_.Calls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].method, QStringLiteral("GetTipoForn"));
    EXPECT_EQ(calls[0].arguments, (QVariantList{QString::fromUtf8(c.sent), QString()}));
    // The completed code stays in the field even when it is unknown: "9" reads "009" after the
    // failed check.
    EXPECT_EQ(screen_->dbeTipoFornec->Text(), QString::fromUtf8(c.sent));
    if (c.name) {
      EXPECT_EQ(SupplierCodes(), QStringList{QString::fromUtf8(c.sent)});
      EXPECT_EQ(screen_->cdsTipoFornNMTIPOFORN->AsString(), QString::fromUtf8(c.name));
    } else {
      // An unknown code is a call that succeeded with no rows, so it empties the list. A refused
      // call, tested below, leaves the list alone.
      EXPECT_TRUE(screen_->cdsTipoForn->IsEmpty());
    }
  }

  server_.ClearCalls();
  screen_->dbeTipoFornec->SetText(QString());
  screen_->dbeTipoFornec->OnExit(screen_->dbeTipoFornec);
  EXPECT_TRUE(server_.Calls().isEmpty()) << "an empty code is not checked";
}

TEST_F(RemoteCallsTest, RefusedSupplierTypesRaiseAndKeepTheList) {
  LoadCompany(screen_, QStringLiteral("01"));
  bool flag = true;
  screen_->btpTipoForn->OnBeforePesq(screen_->btpTipoForn, flag);
  ASSERT_EQ(SupplierCodes().size(), 4);
  // The first lookup put the record into edit. Cancelling returns it to browse, so the state check
  // below shows whether the refused lookup started an edit of its own.
  screen_->cdsParamEmpresa->Cancel();
  BreakTable(QStringLiteral("TIPOFORN"));

  EXPECT_EQ(RaisedMessage([&] { screen_->btpTipoForn->OnBeforePesq(screen_->btpTipoForn, flag); }),
            QStringLiteral("Erro ao ler o banco de dados."));
  EXPECT_EQ(SupplierCodes().size(), 4);
  EXPECT_EQ(screen_->cdsParamEmpresa->State(), dsBrowse) << "the record is not touched";
  // Had this check gone through, the list would have shrunk to the single code 002; four entries
  // afterwards show that it was kept.
  screen_->dbeTipoFornec->SetText(QStringLiteral("2"));
  EXPECT_EQ(RaisedMessage([&] { screen_->dbeTipoFornec->OnExit(screen_->dbeTipoFornec); }),
            QStringLiteral("Erro ao ler o banco de dados."));
  EXPECT_EQ(SupplierCodes().size(), 4);
}

TEST_F(RemoteCallsTest, ConfirmSendsTheChangeLogAndRefreshesTheHostsCache) {
  LoadCompany(screen_, QStringLiteral("02"));
  server_.ClearCalls();
  screen_->cdsParamEmpresa->Edit();
  screen_->cdsParamEmpresaVRMINDEPBEM->SetAsFloat(1234.5);
  screen_->sbtConfirma->Click();

  const QList<LocalAppServer::Call> calls = server_.Calls();
  ASSERT_EQ(calls.size(), 1);
  EXPECT_EQ(calls[0].method, QStringLiteral("SetParamEmpresa"));
  // Only the number of arguments is compared here; what the change log did is read from the stored
  // row below.
  EXPECT_EQ(calls[0].arguments.size(), 1);
  EXPECT_DOUBLE_EQ(
      server_.StoredParam(QStringLiteral("02"), QStringLiteral("VRMINDEPBEM")).toDouble(), 1234.5);
  // The edit touched the minimum value alone, so the method and the day must still be the 3 and
  // the 15 that the company had before.
  EXPECT_EQ(server_.StoredParam(QStringLiteral("02"), QStringLiteral("IDTPCALCDEPREC")),
            QVariant(QStringLiteral("3")));
  EXPECT_EQ(server_.StoredParam(QStringLiteral("02"), QStringLiteral("NRDIAAQUIBEM")),
            QVariant(QStringLiteral("15")));
  // The outer list holds one entry for each refresh, the inner one the tables named in it: a
  // single refresh, for a single table.
  EXPECT_EQ(services_.cacheRefreshes,
            QList<QVariantList>{QVariantList{QStringLiteral("PARAMEMPRESA")}});
  EXPECT_EQ(screen_->cdsParamEmpresa->ChangeCount(), 0) << "the change log is merged";
  EXPECT_TRUE(dialogs_.shown.isEmpty());
}

TEST_F(RemoteCallsTest, ConfirmOfACompanyWithoutParametersInsertsItsRecord) {
  LoadCompany(screen_, QStringLiteral("05"));
  ASSERT_TRUE(screen_->cdsParamEmpresa->IsEmpty());
  // On an empty data set the VCL's Edit turns into an insert, which is how a company without
  // parameters gets its first record.
  screen_->cdsParamEmpresa->Edit();
  EXPECT_EQ(screen_->cdsParamEmpresa->State(), dsInsert);
  screen_->sbtConfirma->Click();

  EXPECT_EQ(server_.StoredParam(QStringLiteral("05"), QStringLiteral("CDEMPRESA")),
            QVariant(QStringLiteral("05")));
  // The test enters no field values, so the method "1" and the "N" below are defaults that the
  // save must supply.
  EXPECT_EQ(server_.StoredParam(QStringLiteral("05"), QStringLiteral("IDTPCALCDEPREC")),
            QVariant(QStringLiteral("1")));
  EXPECT_EQ(server_.StoredParam(QStringLiteral("05"), QStringLiteral("IDUSAPTRBAIX")),
            QVariant(QStringLiteral("N")));
  EXPECT_EQ(services_.cacheRefreshes.size(), 1);
  EXPECT_EQ(screen_->cdsParamEmpresa->ChangeCount(), 0);
}

TEST_F(RemoteCallsTest, RefusedSaveRaisesAndKeepsTheChangesPending) {
  // Company 01's mask is in use: the server refuses to change it.
  LoadCompany(screen_, QStringLiteral("01"));
  screen_->cdsParamEmpresa->Edit();
  // Company 01 has a mask counter of 3, which is what makes this change from "a.9999.999"
  // refusable.
  screen_->cdsParamEmpresaCDPICTBEM->SetAsString(QStringLiteral("a.99"));

  EXPECT_EQ(RaisedMessage([&] { screen_->sbtConfirma->Click(); }),
            QStringLiteral("O campo \"Máscara - Classificação do Bem\" não pode ser alterado: a "
                           "máscara já está em uso nas classificações de bens da empresa."));
  EXPECT_TRUE(services_.cacheRefreshes.isEmpty()) << "no cache refresh after a refusal";
  EXPECT_EQ(screen_->cdsParamEmpresa->ChangeCount(), 1) << "the change stays pending";
  // Read from the server's table, since the data set still holds the pending "a.99" and could not
  // show what was stored.
  EXPECT_EQ(server_.StoredParam(QStringLiteral("01"), QStringLiteral("CDPICTBEM")),
            QVariant(QStringLiteral("a.9999.999")));
}

}  // namespace
}  // namespace moduletest
