// SetParamEmpresa on both engines, called directly: saves, optimistic concurrency, keys,
// validation, malformed deltas, and that a refused save stores nothing.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "RdmSupport.h"
#include "wire/RpcFault.h"

namespace hoxtest {
namespace {

// Positions in the order of screenParamEmpresaFields(). Columns 0, 1, 9 and 10 (CDEMPRESA,
// CDTIPOFORN, IDUSAPTRBAIX and IDAGRUPAITEM) have no constant and are indexed by number below, so
// a reordered field list would make the tests change other columns than they mean to.
constexpr int kMask = 2, kMinimum = 3, kMethod = 4, kDay = 5, kNmEmpresa = 6, kNmTipoForn = 7,
              kContabeis = 8;

class RdmSaveTest : public RdmTest {
 protected:
  // Compares the whole text, so any rewording on the server shows up here. The checks are EXPECTs:
  // after a mismatch the test goes on and still compares what was stored.
  void expectRefused(const wire::ServerResult& result, const QString& message) {
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, message);
  }
  // Works on its own copy of the row, so a loaded record stays usable as the original side of a
  // change, and calls can be nested to change several columns: with(with(row, kMethod, "1"), kDay,
  // "").
  wire::Row with(wire::Row row, int column, const QVariant& value) {
    row[column] = value;
    return row;
  }
  // Counts the records of all companies. It catches a record stored under an unexpected code,
  // which a look at one company's row would miss.
  int parameterCount() { return scalar("SELECT COUNT(*) FROM PARAMEMPRESA").toInt(); }
};

TEST_P(RdmSaveTest, InsertedRecordIsSavedAndReadBack) {
  const wire::ServerResult result = save({inserted(validRecord("04"))});
  ASSERT_TRUE(result.ok) << result.message.toStdString();
  // Columns 6 and 7 were null in the record sent. The names expected here are joined in by
  // GetEmpresa from the company and the supplier type.
  const wire::Row expected = {
      "04", "002", "a.999.99", 150.25, "3", "10", "Transportes Serra Azul Ltda.", "Transportadoras",
      "S",  "N",   "S"};
  EXPECT_EQ(loadRecord("04"), expected);
}

TEST_P(RdmSaveTest, ModifiedRecordIsSavedAndReadBack) {
  const wire::Row loaded = loadRecord("02");
  // The method and the day must change together: methods 1, 2 and 4 require an empty day, so a day
  // left in place beside method 1 would be refused.
  wire::Row changed = with(with(loaded, kMethod, "1"), kDay, "");
  // 0.1 has no exact binary form, and the comparison at the end is exact, so the value has to
  // survive the packet and the database unrounded.
  changed = with(with(changed, kMinimum, 0.1), kMask, "9.a");
  changed[1] = "003";
  const wire::ServerResult result = save({modified(loaded, changed)});
  ASSERT_TRUE(result.ok) << result.message.toStdString();
  // The delta leaves both name columns as they were loaded, which the server accepts because they
  // are unchanged. The reload must then give column 7 the name that belongs to type 003. The day
  // is expected back as an empty text, not as null.
  wire::Row expected = changed;
  expected[6] = "Filial Comércio e Serviços S.A.";
  expected[7] = "Manutenção de equipamentos";
  EXPECT_EQ(loadRecord("02"), expected);
}

TEST_P(RdmSaveTest, RecordCanBeSavedAgainAfterReloading) {
  // Float values, nulls and empty texts come back exactly as stored, so a reloaded record
  // is never taken for one changed by another user.
  for (double minimum : {0.1, 1234.56, 1e-7, 98765432.123456789}) {
    // Each round sends as its original the value that the round before stored. If 0.1 came back
    // slightly different from the stored number, the save of 1234.56 would be refused as a
    // conflict. The last literal has more digits than a double holds; it is compared with the
    // double it was rounded to.
    SCOPED_TRACE(minimum);
    const wire::Row loaded = loadRecord("02");
    const wire::ServerResult result = save({modified(loaded, with(loaded, kMinimum, minimum))});
    ASSERT_TRUE(result.ok) << result.message.toStdString();
    EXPECT_EQ(loadRecord("02").at(kMinimum), QVariant(minimum));
  }
  const wire::Row loaded = loadRecord("02");
  // Puts a null on the original side of the next save. A plain SQL equality does not match null
  // with null, so the comparison with the stored row has to treat two nulls as equal.
  ASSERT_TRUE(save({modified(loaded, with(loaded, kMinimum, QVariant()))}).ok);
  const wire::Row reloaded = loadRecord("02");
  EXPECT_TRUE(reloaded.at(kMinimum).isNull());
  EXPECT_TRUE(save({modified(reloaded, with(reloaded, kContabeis, "S"))}).ok);
}

TEST_P(RdmSaveTest, ConflictingSaveIsRefusedAndTheStoredRowKept) {
  // One loaded row plays two users. The first save stores 10.0; the second still carries the old
  // minimum as its original and would overwrite 10.0 with 20.0 if the originals were not compared
  // with the stored row.
  const wire::Row loadedByBoth = loadRecord("01");
  ASSERT_TRUE(save({modified(loadedByBoth, with(loadedByBoth, kMinimum, 10.0))}).ok);
  // Taken after the first save, so the later comparison proves that 10.0 is still there and not
  // merely that the row went back to its first state.
  const QVariantList afterFirstSave = storedRow("01");

  const QString message =
      "O registro de parâmetros da empresa 01 foi alterado por outro usuário. "
      "Carregue a empresa novamente.";
  expectRefused(save({modified(loadedByBoth, with(loadedByBoth, kMinimum, 20.0))}), message);
  EXPECT_EQ(storedRow("01"), afterFirstSave);

  // A record removed from the database meanwhile cannot be updated either.
  const wire::Row loaded = loadRecord("03");
  // Deletes past the module, as another program could. The save then finds no row to update; it
  // must report this as another user's change and must not create the record again.
  exec("DELETE FROM PARAMEMPRESA WHERE CDEMPRESA = '03'");
  expectRefused(save({modified(loaded, with(loaded, kMinimum, 30.0))}),
                "O registro de parâmetros da empresa 03 foi alterado por outro usuário. "
                "Carregue a empresa novamente.");
  EXPECT_TRUE(storedRow("03").isEmpty());
}

TEST_P(RdmSaveTest, InsertOfACompanyThatHasARecordIsAConflict) {
  // The record sent below satisfies the field rules, so the existing key is the one reason to
  // refuse it. The row is compared afterwards because an insert must not turn into an update.
  const QVariantList before = storedRow("01");
  expectRefused(save({inserted(validRecord("01"))}),
                "A empresa 01 já possui registro de parâmetros, gravado por outro usuário. "
                "Carregue a empresa novamente.");
  EXPECT_EQ(storedRow("01"), before);
}

TEST_P(RdmSaveTest, CompanyCodeMayNotChange) {
  // Company 04 is registered and has no record yet, so the first refusal cannot come from an
  // unknown company or a key already taken. Clearing the code counts as changing it and gets the
  // same message, not the one for a missing code.
  const wire::Row loaded = loadRecord("02");
  expectRefused(save({modified(loaded, with(loaded, 0, "04"))}),
                "O código da empresa não pode ser alterado.");
  expectRefused(save({modified(loaded, with(loaded, 0, QVariant()))}),
                "O código da empresa não pode ser alterado.");
  // Two ways to fail are covered: a record appearing under the new code, and the old record losing
  // its code.
  EXPECT_TRUE(storedRow("04").isEmpty());
  EXPECT_EQ(storedRow("02").value(0), QVariant("02"));
}

TEST_P(RdmSaveTest, ChangesTheScreenCannotMakeAreRefusedAndNothingStored) {
  const wire::Row loaded = loadRecord("02");
  const QVariantList before = storedRow("02");
  const QString empresa =
      "O campo \"Empresa\" não é gravado nos parâmetros da empresa e não pode ser alterado.";
  const QString tipoForn =
      "O campo \"Tipo Fornecedor\" não é gravado nos parâmetros da empresa e não pode ser "
      "alterado.";
  // `what` goes into the trace, since several cases share a message and a failure would otherwise
  // not tell which one it was.
  struct Case {
    const char* what;
    wire::Change change;
    QString message;
  };
  // The two names are joined from other tables, so a change to them could not be stored. Clearing
  // a name is a change too. An insert has no original to compare with, so there a name that is not
  // empty is what gets refused.
  const QList<Case> cases = {
      {"delete", deleted(loaded), "O registro de parâmetros de uma empresa não pode ser excluído."},
      {"company name", modified(loaded, with(loaded, kNmEmpresa, "Outro Nome")), empresa},
      {"company name cleared", modified(loaded, with(loaded, kNmEmpresa, QVariant())), empresa},
      {"supplier type name", modified(loaded, with(loaded, kNmTipoForn, "Outro")), tipoForn},
      {"name on insert", inserted(with(validRecord("04"), kNmEmpresa, "Nova")), empresa},
      {"supplier name on insert", inserted(with(validRecord("04"), kNmTipoForn, "x")), tipoForn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expectRefused(save({c.change}), c.message);
  }
  // One check after the loop is enough: whatever any of the cases had stored would still be there.
  EXPECT_EQ(storedRow("02"), before);
  EXPECT_TRUE(storedRow("04").isEmpty());
  // An empty name on an insert is no name, as a new row of the screen's record set holds it.
  EXPECT_TRUE(save({inserted(with(validRecord("04"), kNmEmpresa, ""))}).ok);
}

TEST_P(RdmSaveTest, EmptySupplierTypeIsStoredAsNone) {
  // Column 1 is a foreign key to the supplier types. An empty text stored as it is would need a
  // type with an empty code, so the server has to turn it into null. The reload checks for null,
  // because an empty text would look the same on the screen.
  wire::Row record = validRecord("04");
  record[1] = "";
  ASSERT_TRUE(save({inserted(record)}).ok);
  EXPECT_TRUE(loadRecord("04").at(1).isNull());
}

TEST_P(RdmSaveTest, InvalidRecordsAreRefusedNamingTheField) {
  // The three flag columns share one text and differ in the label put in for %1.
  const QString flag = "O campo \"%1\" deve conter S ou N.";
  const QString ptrBaix = flag.arg("Reutilizar código de Patrimônio de Ativos já baixados");
  const QString agrupa = flag.arg("Agrupar a quantidade de itens em um único bem");
  const QString contabeis =
      flag.arg("Consolida valores das depreciações por Filial no Fechamento Contábil");
  const QString method = "O campo \"Cálculo da Depreciação\" deve conter um método de 1 a 4.";
  const QString dayRange =
      "O campo \"Dia de aquisição\" deve estar entre 01 e 31 no método 3 de cálculo da "
      "depreciação.";
  const QString dayEmpty =
      "O campo \"Dia de aquisição\" deve ficar vazio nos métodos 1, 2 e 4 de cálculo da "
      "depreciação.";
  const QString mask =
      "O campo \"Máscara - Classificação do Bem\" aceita apenas os caracteres a, 9 e ponto, com "
      "até 20 caracteres.";
  const QString beginDot = "O primeiro nível não pode começar com ponto.";
  const QString doubleDot = "Não podem existir dois pontos seguidos(..)  na máscara.";
  const QString endDot = "O último nível deve possuir apenas a máscara numérica. 9.";
  const QString minimum = "O campo \"Valor Mínimo para Depreciação\" não pode ser negativo.";
  struct Case {
    int column;
    QVariant value;
    QString message;
  };
  // Each case replaces one column of a record that is otherwise valid (method 3, day 10), so the
  // message can be traced to that column. With a bad method the day is still "10", yet the method
  // is what must be reported. A mask can break several rules, and the order decides: characters,
  // leading dot, doubled dot, final dot. So "9.9.." reports the doubled dot although it also ends
  // in one. A long code is quoted by its first ten characters and three dots.
  const QList<Case> cases = {
      {9, "s", ptrBaix},
      {9, "", ptrBaix},
      {9, QVariant(), ptrBaix},
      {10, "X", agrupa},
      {10, "SN", agrupa},  // texts longer than the screen's sizes: the server checks anyway
      {kContabeis, "1", contabeis},
      {kMethod, "5", method},
      {kMethod, "0", method},
      {kMethod, "", method},
      {kMethod, QVariant(), method},
      {kMethod, "12", method},
      {kDay, "00", dayRange},
      {kDay, "32", dayRange},
      {kDay, "7", dayRange},
      {kDay, "", dayRange},
      {kDay, QVariant(), dayRange},
      {kDay, "1a", dayRange},
      {kDay, "\u0661\u0662", dayRange},  // digits, but not "0" to "9"
      {kMask, "a.9999.A", mask},
      {kMask, "a-99", mask},
      {kMask, "a.99 ", mask},
      {kMask, QString("a.") + QString(19, QChar('9')), mask},  // 21 characters
      {kMask, ".99", beginDot},
      {kMask, ".", beginDot},
      {kMask, "..99", beginDot},  // the screen reports the leading "." first
      {kMask, "a..99", doubleDot},
      {kMask, "9.9..", doubleDot},
      {kMask, "99.", endDot},
      {kMask, "a.99.", endDot},
      {kMask, "a.-", mask},  // characters before the dots
      {kMinimum, -5.0, minimum},
      {kMinimum, -1e-300, minimum},
      {0, "77", "A empresa 77 não está cadastrada."},
      {0, "", "Informe o código da empresa."},
      {0, QVariant(), "Informe o código da empresa."},
      {0, "01'; DROP TABLE EMPRESA; --", "A empresa 01'; DROP ... não está cadastrada."},
      {1, "999", "O tipo de fornecedor 999 não está cadastrado."},
      {1, "1", "O tipo de fornecedor 1 não está cadastrado."},
  };
  // Declares the text columns 40 wide, so that values such as a 21-character mask or a
  // two-character flag fit the delta's own field list and it is the server's rules that judge
  // them.
  QList<wire::FieldDef> wideFields = screenParamEmpresaFields();
  for (wire::FieldDef& field : wideFields)
    if (field.kind == wire::FieldKind::Text) field.size = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(
        QStringLiteral("column %1, value %2").arg(c.column).arg(c.value.toString()).toStdString());
    // Built by hand because save() sends the screen's field list, whose sizes are too small for
    // some of these values.
    const QJsonObject delta =
        deltaPacket({inserted(with(validRecord("04"), c.column, c.value))}, wideFields);
    expectRefused(call("SetParamEmpresa", {delta}), c.message);
  }
  // Most cases use company 04, but those for column 0 replace the code itself, so the number of
  // records is checked as well: the three from the start and no more.
  EXPECT_TRUE(storedRow("04").isEmpty());
  EXPECT_EQ(parameterCount(), 3);

  // A day with the other methods must be empty; a 20-character mask is fine.
  wire::Row other = with(validRecord("04"), kMethod, "2");
  // The day "10" comes from validRecord and is wrong as soon as the method is 2.
  expectRefused(save({inserted(other)}), dayEmpty);
  // 2 + 18 = 20 characters, the longest mask accepted; the refused one above has 2 + 19 = 21.
  const QString longestMask = QString("a.") + QString(18, QChar('9'));
  EXPECT_TRUE(save({inserted(with(with(other, kDay, QVariant()), kMask, longestMask))}).ok);
  // The screen's accepted masks and a zero minimum pass.
  int company = 10;
  // A mask may be missing, empty or a single level, and its last level may hold letters, as in
  // "a.9999.aa". The refusals for the last level above are for masks that end in a dot.
  for (const QVariant& mask :
       {QVariant(""), QVariant("a"), QVariant("a9a"), QVariant("a.9999.aa"), QVariant()}) {
    SCOPED_TRACE(mask.toString().toStdString());
    // A company holds one parameter record, so each mask gets a company of its own, with codes
    // "10" to "14".
    const QString code = QString::number(company++).rightJustified(2, '0');
    // The company has to exist first; otherwise the save would be refused as unregistered before
    // the mask mattered.
    exec("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES (?, 'Outra')", {code});
    EXPECT_TRUE(save({inserted(with(with(validRecord(code), kMask, mask), kMinimum, 0.0))}).ok);
  }
}

TEST_P(RdmSaveTest, ModifiedRecordsAreValidatedToo) {
  const wire::Row loaded = loadRecord("02");
  const QVariantList before = storedRow("02");
  // The delta changes the day alone. The range depends on the method, so the server has to judge
  // the new day against the record's unchanged method 3.
  expectRefused(save({modified(loaded, with(loaded, kDay, "45"))}),
                "O campo \"Dia de aquisição\" deve estar entre 01 e 31 no método 3 de cálculo da "
                "depreciação.");
  // The database's foreign key finds the unknown supplier type; the refusal still names it.
  expectRefused(save({modified(loaded, with(loaded, 1, "999"))}),
                "O tipo de fornecedor 999 não está cadastrado.");
  // Both refusals left the row alone, which is also why `loaded` can still serve as the original
  // of the save that follows.
  EXPECT_EQ(storedRow("02"), before);
  EXPECT_TRUE(save({modified(loaded, with(loaded, 1, "004"))}).ok);
}

TEST_P(RdmSaveTest, MaskInUseMayNotChange) {
  const wire::Row loaded = loadRecord("01");  // three classifications use its mask
  const QVariantList before = storedRow("01");
  // "a.99" satisfies every rule for masks, so the refusal can come only from the mask being in
  // use.
  expectRefused(save({modified(loaded, with(loaded, kMask, "a.99"))}),
                "O campo \"Máscara - Classificação do Bem\" não pode ser alterado: a máscara já "
                "está em uso nas classificações de bens da empresa.");
  EXPECT_EQ(storedRow("01"), before);
  // Other fields of that record still save.
  EXPECT_TRUE(save({modified(loaded, with(loaded, kMinimum, 1.0))}).ok);
}

TEST_P(RdmSaveTest, AStoredValueTheChangeLeavesAloneIsNoReasonToRefuse) {
  // Records written before the rules, or by another program: the screen shows no radio for
  // such a method and posts the record with its method and day as they are.
  const struct {
    const char* what;
    // Holds no WHERE clause; the loop appends the one for company 02.
    const char* update;
  } stored[] = {
      {"method 5, empty day", "UPDATE PARAMEMPRESA SET IDTPCALCDEPREC = '5', NRDIAAQUIBEM = ''"},
      {"method 3 without a day", "UPDATE PARAMEMPRESA SET NRDIAAQUIBEM = NULL"},
      {"a flag that is neither S nor N", "UPDATE PARAMEMPRESA SET IDAGRUPAITEM = 'x'"},
      {"a mask the rules refuse", "UPDATE PARAMEMPRESA SET CDPICTBEM = '.9..'"},
      {"a negative minimum", "UPDATE PARAMEMPRESA SET VRMINDEPBEM = -1, CDPICTBEM = 'a.9'"},
  };
  for (const auto& each : stored) {
    SCOPED_TRACE(each.what);
    exec(QString::fromUtf8(each.update) + " WHERE CDEMPRESA = '02'");
    const wire::Row loaded = loadRecord("02");
    // The change must leave the questionable value alone. With a negative minimum the mask is
    // changed to "9.9" instead, since writing 777.0 would replace the very value under test. A
    // null minimum converts to 0 and takes the usual branch.
    const wire::Row changed =
        with(loaded, loaded.at(kMinimum).toDouble() < 0 ? kMask : kMinimum,
             loaded.at(kMinimum).toDouble() < 0 ? QVariant("9.9") : QVariant(777.0));
    const wire::ServerResult result = save({modified(loaded, changed)});
    ASSERT_TRUE(result.ok) << result.message.toStdString();
    // The whole row is compared, so the odd value has to come back exactly as it was, neither
    // corrected nor cleared.
    EXPECT_EQ(loadRecord("02"), changed);
  }
  // A change of the value itself is checked.
  exec("UPDATE PARAMEMPRESA SET IDTPCALCDEPREC = '5', NRDIAAQUIBEM = '' WHERE CDEMPRESA = '02'");
  const wire::Row loaded = loadRecord("02");
  const QVariantList before = storedRow("02");
  const wire::ServerResult refused = save({modified(loaded, with(loaded, kMethod, "7"))});
  expectRefused(refused, "O campo \"Cálculo da Depreciação\" deve conter um método de 1 a 4.");
  // The stored row still equals the original sent, so the rule is the sole reason and no conflict
  // may be reported beside it.
  EXPECT_EQ(refused.kind, wire::RefusalKind::Rule);
  EXPECT_FALSE(refused.conflictToo);
  // So is the day against a method that the change makes known.
  expectRefused(save({modified(loaded, with(with(loaded, kMethod, "3"), kDay, "45"))}),
                "O campo \"Dia de aquisição\" deve estar entre 01 e 31 no método 3 de cálculo "
                "da depreciação.");
  EXPECT_EQ(storedRow("02"), before);
}

TEST_P(RdmSaveTest, ARefusalSaysWhetherARuleOrAnotherUsersChangeRefusedIt) {
  const wire::Row loaded = loadRecord("02");
  const wire::Row invalid = with(loaded, kMethod, "7");
  const struct {
    const char* what;
    const char* otherUser;  // what another user stores first ("" for nothing)
    QList<wire::Change> changes;
    // A broken rule takes precedence: when the stored row has changed as well, the kind stays Rule
    // and conflictToo carries the second reason. When the conflict is the only reason, it is the
    // kind and conflictToo stays false.
    wire::RefusalKind kind;
    bool conflictToo;
  } cases[] = {
      {"a rule", "", {modified(loaded, invalid)}, wire::RefusalKind::Rule, false},
      {"another user's change",
       "UPDATE PARAMEMPRESA SET VRMINDEPBEM = 5 WHERE CDEMPRESA = '02'",
       {modified(loaded, with(loaded, kMinimum, 6.0))},
       wire::RefusalKind::Conflict,
       false},
      {"both",
       "UPDATE PARAMEMPRESA SET VRMINDEPBEM = 5 WHERE CDEMPRESA = '02'",
       {modified(loaded, invalid)},
       wire::RefusalKind::Rule,
       true},
      {"an insert of a stored record",
       "",
       {inserted(validRecord("01"))},
       wire::RefusalKind::Conflict,
       false},
      {"a rule of an insert of a stored record",
       "",
       {inserted(with(validRecord("01"), kMethod, "7"))},
       wire::RefusalKind::Rule,
       true},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.what);
    // Puts back the minimum that `loaded` holds, undoing the 5 stored by an earlier case. Without
    // it a later case could meet a conflict that it did not set up.
    exec("UPDATE PARAMEMPRESA SET VRMINDEPBEM = 1000 WHERE CDEMPRESA = '02'");
    // Tests the first character, so an empty text means that nobody else has changed the row.
    if (*each.otherUser) exec(QString::fromUtf8(each.otherUser));
    const wire::ServerResult result = save(each.changes);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.kind, each.kind);
    EXPECT_EQ(result.conflictToo, each.conflictToo);
  }
}

TEST_P(RdmSaveTest, ADeltaIsSavedAllOrNothing) {
  const wire::Row loaded = loadRecord("02");
  const QVariantList before = storedRow("02");
  // The first two changes would be accepted on their own. The third has the invalid method 9, and
  // its refusal must take the other two with it, the update as well as the insert.
  const wire::ServerResult result =
      save({modified(loaded, with(loaded, kMinimum, 5.0)), inserted(validRecord("04")),
            inserted(with(validRecord("05"), kMethod, "9"))});
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(storedRow("02"), before);
  EXPECT_TRUE(storedRow("04").isEmpty());
  EXPECT_TRUE(storedRow("05").isEmpty());

  // An insert followed by a change of the same row, as a change log holds it after a
  // failed save and a new edit.
  const wire::Row first = validRecord("04");
  // The original of the second change is the row that the first one has just inserted. The changes
  // must therefore run in order within one transaction, the second seeing the first: 150.25 is
  // stored, matched and replaced by 7.5.
  EXPECT_TRUE(save({inserted(first), modified(first, with(first, kMinimum, 7.5))}).ok);
  EXPECT_EQ(loadRecord("04").at(kMinimum), QVariant(7.5));
  EXPECT_TRUE(save({}).ok);  // nothing to save
}

TEST_P(RdmSaveTest, MalformedDeltasAreProtocolFaultsAndChangeNothing) {
  // The field list and the row lose the same column, so the packet is consistent in itself with
  // ten of each. What makes it malformed is that the server needs the eleventh.
  QList<wire::FieldDef> missing = screenParamEmpresaFields();
  missing.removeAt(kDay);
  wire::Row shortRow = validRecord("04");
  shortRow.removeAt(kDay);
  // The name holds SQL text. Column names have to be matched with the known ones and must not
  // reach a statement as they came.
  QList<wire::FieldDef> unknown = screenParamEmpresaFields();
  unknown[kDay].name = "NRDIAAQUIBEM; DROP TABLE PARAMEMPRESA";
  QList<wire::FieldDef> extra = screenParamEmpresaFields()
                                << wire::FieldDef{"EXTRA", wire::FieldKind::Text, 1, {}};
  wire::Row longRow = validRecord("04") << QVariant("x");
  // The field and its value are both text and so agree with each other; the fault is that the
  // server expects a Float in this column.
  QList<wire::FieldDef> wrongKind = screenParamEmpresaFields();
  wrongKind[kMinimum].kind = wire::FieldKind::Text;
  wrongKind[kMinimum].size = 20;
  wire::Row textMinimum = with(validRecord("04"), kMinimum, "150.25");
  // Differs from the expected name in case alone, so names are matched case-sensitively.
  QList<wire::FieldDef> renamedCase = screenParamEmpresaFields();
  renamedCase[0].name = "cdempresa";
  // A well-formed packet of the other sort: it carries rows where a delta carries changes.
  wire::RecordSet notADelta{screenParamEmpresaFields(), {validRecord("04")}};
  // Values of the wrong kind cannot be encoded: they are put into an encoded delta.
  const auto withRawValue = [](int column, const QJsonValue& value) {
    QJsonObject packet = deltaPacket({inserted(validRecord("04"))});
    QJsonArray changes = packet["changes"].toArray();
    QJsonObject change = changes[0].toObject();
    QJsonArray current = change["current"].toArray();
    current[column] = value;
    change["current"] = current;
    changes[0] = change;
    packet["changes"] = changes;
    return packet;
  };

  // The raw values include some that a lenient reader would convert: the text "150.25" for a
  // number, and the number 3 for the method "3". They count as malformed all the same.
  const QList<QJsonObject> deltas = {
      deltaPacket({inserted(shortRow)}, missing),
      deltaPacket({inserted(validRecord("04"))}, unknown),
      deltaPacket({inserted(longRow)}, extra),
      deltaPacket({inserted(textMinimum)}, wrongKind),
      deltaPacket({inserted(validRecord("04"))}, renamedCase),
      withRawValue(kMinimum, "150.25"),
      withRawValue(kMethod, 3),
      withRawValue(0, QJsonArray{"04"}),
      withRawValue(kDay, true),
      wire::encodeRecordSet(notADelta),
      QJsonObject{{"rows", "not a packet"}},
      QJsonObject{},
  };
  for (const QJsonObject& delta : deltas) {
    SCOPED_TRACE(QJsonDocument(delta).toJson(QJsonDocument::Compact).left(300).toStdString());
    try {
      // Goes to the module directly, because RdmTest::call() catches a fault and reports it as a
      // test failure, while here the fault is the expected outcome.
      module_->call("SetParamEmpresa", {delta});
      ADD_FAILURE() << "accepted";
    } catch (const wire::RpcFault& fault) {
      // A malformed delta is an error of the protocol, not a refused save: it arrives as an
      // exception with this code and not as a result whose `ok` is false.
      EXPECT_EQ(fault.code(), wire::rpc::kInvalidParams);
    }
  }
  EXPECT_TRUE(storedRow("04").isEmpty());
  EXPECT_EQ(parameterCount(), 3);
}

TEST_P(RdmSaveTest, DeltaColumnsMayComeInAnyOrder) {
  QList<wire::FieldDef> fields = screenParamEmpresaFields();
  wire::Row row = validRecord("04");
  // Both lists are reversed together, so each value stays under its field's name. The mask moves
  // from index 2 to index 8, where a server that went by position would take it for a flag.
  std::reverse(fields.begin(), fields.end());
  std::reverse(row.begin(), row.end());
  const wire::ServerResult result = call("SetParamEmpresa", {deltaPacket({inserted(row)}, fields)});
  ASSERT_TRUE(result.ok) << result.message.toStdString();
  EXPECT_EQ(loadRecord("04").at(kMask), QVariant("a.999.99"));
}

TEST_P(RdmSaveTest, DatabaseFailureIsRefusedWithAGenericMessage) {
  // A changed mask has to be checked against the classifications. With their table gone, an
  // otherwise valid save fails inside the database.
  exec("DROP TABLE CLASSIFBEM");
  const wire::Row loaded = loadRecord("02");
  const QVariantList before = storedRow("02");
  // The user gets a fixed text; the database's own error must not appear in it.
  expectRefused(save({modified(loaded, with(loaded, kMask, "a.9"))}),
                "Erro ao gravar no banco de dados.");
  EXPECT_EQ(storedRow("02"), before);
}

// Runs every test above once on each engine, so messages and stored values have to be the same on
// both.
INSTANTIATE_TEST_SUITE_P(Engines, RdmSaveTest, testing::Values(Engine::Sqlite, Engine::Postgres),
                         engineName);

}  // namespace
}  // namespace hoxtest
