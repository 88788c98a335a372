// TADOIBQuery on a real database: SQLite always, PostgreSQL when HOX_TEST_PG_URL names a
// server. Reads afresh on each open, binds every parameter, raises database errors, picks the
// dialect text from the driver.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <memory>

#include "common/QtPrinters.h"
#include "hal/Adoibquery.h"
#include "hal/Dbgeral.h"
#include "vcl/SysUtils.h"

namespace {

// Ordered by code, so whole result lists can be compared: the fixture inserts 02 before 01, yet
// the expected order is 01, 02, O'.
const QStringList kPesqEmpresa = {
    QStringLiteral("SELECT CDEMPRESA, NMEMPRESA "),
    QStringLiteral("  FROM EMPRESA"),
    QStringLiteral(" ORDER BY CDEMPRESA"),
};
// One parameter compared with the primary key, so the result holds one row or none. A test that
// sets no value still gets a valid statement.
const QStringList kVdEmpresa = {
    QStringLiteral("SELECT CDEMPRESA, NMEMPRESA "),
    QStringLiteral("  FROM EMPRESA"),
    QStringLiteral(" WHERE CDEMPRESA = :P_CDEMPRESA"),
    QStringLiteral(" ORDER BY CDEMPRESA"),
};

// One database engine: where its data module points, and a connection of its own that
// writes the test data as another user of the database would.
class Engine {
 public:
  // The fixture deletes engines through a unique_ptr to this base. Without a virtual destructor
  // the schema drop and the removal of the connection in the derived classes would not run.
  virtual ~Engine() = default;
  // Must lead to the same database that Admin() writes to; otherwise the data module would not see
  // the test rows.
  virtual QString Location() const = 0;
  // Looks the connection up by name on each call instead of keeping a handle, because Qt wants no
  // QSqlDatabase copy alive when removeDatabase runs in the derived destructors.
  QSqlDatabase Admin() const { return QSqlDatabase::database(QStringLiteral("hal-admin")); }
  // A failing statement marks the test as failed, but ASSERT_TRUE returns from Exec alone: the
  // caller carries on with its next statement.
  void Exec(const QString& sql) const {
    QSqlQuery query(Admin());
    ASSERT_TRUE(query.exec(sql)) << query.lastError().text().toStdString() << " in "
                                 << sql.toStdString();
  }
};

class SqliteEngine : public Engine {
 public:
  SqliteEngine() {
    // The handle is local to the constructor. The connection stays registered under its name, and
    // no copy is left to disturb removeDatabase later.
    QSqlDatabase db =
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("hal-admin"));
    // A file rather than an in-memory database: the data module opens a second connection, and
    // each plain in-memory SQLite connection would get an empty database of its own.
    db.setDatabaseName(dir_.filePath(QStringLiteral("hal.db")));
    // EXPECT and not ASSERT, since googletest's fatal assertions return from the function and
    // cannot be used in a constructor.
    EXPECT_TRUE(db.open());
  }
  ~SqliteEngine() override {
    // The temporary handle dies at the end of this statement, so none is open when the name is
    // removed on the next line.
    QSqlDatabase::database(QStringLiteral("hal-admin")).close();
    QSqlDatabase::removeDatabase(QStringLiteral("hal-admin"));
  }
  QString Location() const override { return dir_.filePath(QStringLiteral("hal.db")); }

 private:
  // Members are destroyed after the destructor's body, so the directory and hal.db are deleted
  // once the admin connection is closed.
  QTemporaryDir dir_;
};

// Works in a schema of its own, dropped at the end.
class PostgresEngine : public Engine {
 public:
  explicit PostgresEngine(const QString& url)
      : url_(url), schema_(QStringLiteral("hal_query_%1").arg(QCoreApplication::applicationPid())) {
    const hoxdb::DatabaseLocation location = hoxdb::DatabaseLocation::parse(url);
    QSqlDatabase db =
        QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("hal-admin"));
    db.setHostName(location.servers.first().host);
    db.setPort(location.servers.first().port);
    db.setDatabaseName(location.database);
    db.setUserName(location.user);
    db.setPassword(qEnvironmentVariable("HOX_DB_PASSWORD"));
    EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
    Exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema_));
    Exec(QStringLiteral("CREATE SCHEMA %1").arg(schema_));
    Exec(QStringLiteral("SET search_path TO %1").arg(schema_));
  }
  ~PostgresEngine() override {
    Exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema_));
    QSqlDatabase::database(QStringLiteral("hal-admin")).close();
    QSqlDatabase::removeDatabase(QStringLiteral("hal-admin"));
  }
  QString Location() const override {
    return url_ + (url_.contains(QLatin1Char('?')) ? QStringLiteral("&") : QStringLiteral("?")) +
           QStringLiteral("schema=") + schema_;
  }

 private:
  QString url_;
  QString schema_;
};

// Each TEST_P runs once per engine name, with a new EMPRESA table of three rows. Test data is
// written through the engine's connection and read through the data module's, so a test sees what
// another user's committed change does to a query.
class QueryTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (QString::fromLatin1(GetParam()) == QLatin1String("postgresql")) {
      const QString url = qEnvironmentVariable("HOX_TEST_PG_URL");
      // Skipping in SetUp keeps the test body from running, but TearDown still runs. It then
      // resets three null pointers, which does nothing.
      if (url.isEmpty())
        GTEST_SKIP() << "HOX_TEST_PG_URL is not set: no PostgreSQL server to test on";
      engine = std::make_unique<PostgresEngine>(url);
    } else {
      engine = std::make_unique<SqliteEngine>();
    }
    // Types that both engines accept. NRFILIAIS gets no persistent field in MakeQuery, so tests
    // can use it as a column that the screens' fields do not cover.
    engine->Exec(QStringLiteral(
        "CREATE TABLE EMPRESA (CDEMPRESA VARCHAR(2) PRIMARY KEY, NMEMPRESA VARCHAR(40), "
        "NRFILIAIS INTEGER)"));
    // Inserted before '01' on purpose of the ordering: a result in insertion order would fail the
    // list comparisons.
    engine->Exec(QStringLiteral("INSERT INTO EMPRESA VALUES ('02', 'Filial Sul', 3)"));
    engine->Exec(QStringLiteral("INSERT INTO EMPRESA VALUES ('01', 'Matriz', 12)"));
    // The doubled quote is SQL's escape, so the stored code is O followed by one quote. This is
    // also the row with a NULL number, and it sorts last.
    engine->Exec(QStringLiteral("INSERT INTO EMPRESA VALUES ('O''', 'Aspas', NULL)"));
    dataModule = std::make_unique<TdtmDBGeral>(nullptr, engine->Location());
    // A bare component that stands for a screen: MakeQuery and AddField pass it as owner of what
    // they create with new, and no test deletes those objects itself.
    screen = std::make_unique<TComponent>(nullptr);
  }
  // The order matters: first the queries and fields, then the data module whose connection they
  // use, and last the engine, which removes the database under that connection.
  void TearDown() override {
    screen.reset();
    dataModule.reset();
    engine.reset();
  }

  // A query set up as the screens set theirs, with persistent fields CDEMPRESA and NMEMPRESA.
  TADOIBQuery* MakeQuery(const QStringList& text) {
    auto* query = new TADOIBQuery(screen.get());
    query->SetName(QStringLiteral("qryTeste"));
    query->SetSQL(text);
    // The same text goes to all four dialects, so the result does not depend on which one the
    // driver selects. Tests about dialects overwrite some of them afterwards.
    query->SetSQL_ORACLE(text);
    query->SetSQL_MSSQL(text);
    query->SetSQL_IB(text);
    // Sets all three connection components as the screens do, although one is enough to open the
    // query.
    query->SetADOConnection(dataModule->adcGeral);
    query->SetDataBase(dataModule->dtbGeral);
    query->SetTransaction(dataModule->ibtGeral);
    // From here on a result must contain both columns, or Open raises. The sizes repeat the column
    // widths in the table.
    AddField(query, QStringLiteral("CDEMPRESA"), 2);
    AddField(query, QStringLiteral("NMEMPRESA"), 40);
    return query;
  }
  TADOIBStringField* AddField(TADOIBQuery* query, const QString& name, int size) {
    auto* field = new TADOIBStringField(screen.get());
    field->SetFieldName(name);
    field->SetSize(size);
    // The field is attached to the inner dataset, not to the TADOIBQuery itself, after its name
    // and size are set.
    field->SetDataSet(query->Query());
    return field;
  }
  // Walks from the first row to Eof and leaves the dataset there. A test that then wants another
  // field of the first row has to call First() again; with a single row the value can be read
  // straight away.
  static QStringList Codes(TADOIBQuery* query) {
    QStringList codes;
    for (query->Query()->First(); !query->Query()->Eof(); query->Query()->Next())
      codes.append(query->FieldByName(QStringLiteral("CDEMPRESA"))->AsString());
    return codes;
  }
  // Builds a new query for each value, so no parameter value or open result carries over between
  // calls. The queries pile up under screen until TearDown.
  QStringList VdEmpresa(const QVariant& code) {
    TADOIBQuery* query = MakeQuery(kVdEmpresa);
    query->ParamByName(QStringLiteral("P_CDEMPRESA"))->SetValue(code);
    query->Open();
    return Codes(query);
  }

  // Declared in order of dependence: should TearDown not reset them, reverse destruction gives the
  // same order, screen, data module, engine.
  std::unique_ptr<Engine> engine;
  std::unique_ptr<TdtmDBGeral> dataModule;
  std::unique_ptr<TComponent> screen;
};

// MakeQuery sets none of the options checked here, so these are the values a new query starts
// with. IsEmpty() on a closed query answers true instead of raising.
TEST_P(QueryTest, ClosedUntilOpenedWithTheScreensSettings) {
  TADOIBQuery* query = MakeQuery(kPesqEmpresa);
  EXPECT_FALSE(query->Active());
  EXPECT_TRUE(query->IsEmpty());
  EXPECT_EQ(query->ADOCursorLocation(), clUseClient);
  EXPECT_EQ(query->ADOCursorType(), ctKeyset);
  EXPECT_EQ(query->ADOLockType(), ltReadOnly);
  EXPECT_EQ(query->ADOCacheSize(), 1);
  // Zero means no limit: the other tests leave it so and read all three rows.
  EXPECT_EQ(query->ADOMaxRecords(), 0);
  EXPECT_FALSE(query->ADOEnableBCD());
  EXPECT_EQ(query->ADOExecuteOptions(), TExecuteOptions());
  EXPECT_EQ(query->ADOMarshalOptions(), moMarshalAll);
  EXPECT_TRUE(query->ParamCheck());
  EXPECT_TRUE(query->AutoCalcFields());
  EXPECT_FALSE(query->CachedUpdates());
}

TEST_P(QueryTest, OpenReadsTheRowsIntoThePersistentFields) {
  TADOIBQuery* query = MakeQuery(kPesqEmpresa);
  query->Open();
  ASSERT_TRUE(query->Active());
  EXPECT_FALSE(query->IsEmpty());
  EXPECT_EQ(query->Query()->FieldCount(), 2);  // NRFILIAIS has no persistent field: not kept
  EXPECT_EQ(Codes(query), (QStringList{"01", "02", "O'"}));
  // Codes() has moved to the end, where the current row is no longer 01.
  query->Query()->First();
  EXPECT_EQ(query->FieldByName(QStringLiteral("NMEMPRESA"))->AsString(), QStringLiteral("Matriz"));
}

// Open on an active query does nothing; it takes Close and then Open to run the statement again.
// The row count therefore stays 3 after the insert, and the fourth row appears after the reopen.
TEST_P(QueryTest, ReopenReadsAfresh) {
  TADOIBQuery* query = MakeQuery(kPesqEmpresa);
  query->Open();
  // Written through the admin connection, so the query's own connection has no part in the change.
  engine->Exec(QStringLiteral("INSERT INTO EMPRESA VALUES ('03', 'Norte', 1)"));
  engine->Exec(QStringLiteral("UPDATE EMPRESA SET NMEMPRESA = 'Sede' WHERE CDEMPRESA = '01'"));
  query->Open();  // already open: keeps what it read
  EXPECT_EQ(query->Query()->RecordCount(), 3);
  query->Close();
  EXPECT_FALSE(query->Active());
  EXPECT_TRUE(query->IsEmpty());
  query->Open();
  EXPECT_EQ(Codes(query), (QStringList{"01", "02", "03", "O'"}));
  query->Query()->First();
  EXPECT_EQ(query->FieldByName(QStringLiteral("NMEMPRESA"))->AsString(), QStringLiteral("Sede"));
}

TEST_P(QueryTest, ParameterFindsItsRow) {
  TADOIBQuery* query = MakeQuery(kVdEmpresa);
  // The parameter exists as soon as the text is set, before any Open.
  ASSERT_EQ(query->ParamCount(), 1);
  TParam* param = query->ParamByName(QStringLiteral("P_CDEMPRESA"));
  // Nobody assigned a type: ftString is what a parameter found in the text starts with, and it
  // decides how values are bound.
  EXPECT_EQ(param->DataType(), ftString);
  EXPECT_EQ(param->ParamType(), ptUnknown);
  // Names are matched without regard to case, and the lookup returns the same object rather than a
  // copy.
  EXPECT_EQ(query->ParamByName(QStringLiteral("p_cdempresa")), param);
  param->SetValue(QStringLiteral("02"));
  query->Open();
  EXPECT_EQ(Codes(query), QStringList{"02"});
  EXPECT_EQ(query->FieldByName(QStringLiteral("NMEMPRESA"))->AsString(),
            QStringLiteral("Filial Sul"));

  query->Close();
  // The parameter pointer stays valid across Close, and the new value takes effect at the next
  // Open.
  param->SetAsString(QStringLiteral("99"));
  query->Open();
  // An open result without rows is active and empty, so IsEmpty() alone cannot tell a closed query
  // from one that found nothing.
  EXPECT_TRUE(query->Active());
  EXPECT_TRUE(query->IsEmpty());
}

// Values are bound, never pasted into the statement, so each string is compared as a whole with
// the codes. The number at the end becomes the text "1", which differs from the code "01" and
// finds nothing; a numeric comparison would have matched.
TEST_P(QueryTest, ParameterValuesAreOnlyValues) {
  // Pasted into the text, the first would make the condition true for all rows and the second
  // would drop the table. The last two look like placeholders and would show a value being scanned
  // for parameters again.
  const QString hostile[] = {
      QStringLiteral("01' OR '1'='1"),
      QStringLiteral("01'; DROP TABLE EMPRESA; --"),
      QStringLiteral("' OR 1=1 --"),
      QStringLiteral(":P_CDEMPRESA"),
      QStringLiteral("?"),
  };
  for (const QString& value : hostile)
    EXPECT_TRUE(VdEmpresa(value).isEmpty()) << value.toStdString();
  // A code holding a quote is found as it is.
  EXPECT_EQ(VdEmpresa(QStringLiteral("O'")), QStringList{"O'"});
  EXPECT_EQ(VdEmpresa(QStringLiteral("01")), QStringList{"01"});  // the table is still there
  // A number given as the value is bound as the text of a string parameter.
  EXPECT_TRUE(VdEmpresa(1).isEmpty());
}

// The value is bound as NULL, and in SQL a comparison with NULL is not true for any row, not even
// one holding NULL. Open succeeds with an empty result instead of raising.
TEST_P(QueryTest, UnsetParameterIsNull) {
  TADOIBQuery* query = MakeQuery(kVdEmpresa);
  query->Open();
  EXPECT_TRUE(query->IsEmpty());
}

// :COD and :cod are one parameter, so there are two parameters for three placeholders. The values
// bound in order are 02, Matriz, 02: the code finds row 02 and the name finds row 01.
TEST_P(QueryTest, ParameterUsedTwiceIsBoundAtBothPlaces) {
  TADOIBQuery* query = MakeQuery({QStringLiteral("SELECT CDEMPRESA, NMEMPRESA FROM EMPRESA"),
                                  QStringLiteral(" WHERE CDEMPRESA = :COD OR NMEMPRESA = :NOME"),
                                  QStringLiteral("    OR CDEMPRESA = :cod ORDER BY CDEMPRESA")});
  ASSERT_EQ(query->ParamCount(), 2);
  query->ParamByName(QStringLiteral("COD"))->SetValue(QStringLiteral("02"));
  query->ParamByName(QStringLiteral("NOME"))->SetValue(QStringLiteral("Matriz"));
  query->Open();
  EXPECT_EQ(Codes(query), (QStringList{"01", "02"}));
}

// Screens may hold a TParam pointer while the text changes. A name found in both the old and the
// new text keeps its object and its value, so 01 is still bound at the Open.
TEST_P(QueryTest, ChangingTheTextKeepsTheParameterObject) {
  TADOIBQuery* query = MakeQuery(kVdEmpresa);
  TParam* param = query->ParamByName(QStringLiteral("P_CDEMPRESA"));
  param->SetValue(QStringLiteral("01"));
  QStringList other = kVdEmpresa;
  other[0] = QStringLiteral("SELECT CDEMPRESA, NMEMPRESA, NRFILIAIS ");
  query->SetSQL(other);
  EXPECT_EQ(query->ParamByName(QStringLiteral("P_CDEMPRESA")), param);
  query->Open();
  EXPECT_EQ(Codes(query), QStringList{"01"});
  // An unknown name raises instead of returning null, so callers can use the result without a
  // check.
  EXPECT_THROW(query->ParamByName(QStringLiteral("P_OUTRO")), EDatabaseError);
}

TEST_P(QueryTest, DatabaseErrorRaisesAndLeavesTheQueryClosed) {
  TADOIBQuery* query = MakeQuery({QStringLiteral("SELECT CDEMPRESA, NMEMPRESA FROM NAOEXISTE")});
  // A try block instead of EXPECT_THROW because the wording of the message is checked too.
  try {
    query->Open();
    FAIL() << "a missing table was not reported";
  } catch (const EDatabaseError& e) {
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Erro ao consultar o banco de dados: ")))
        << e.Message().toStdString();
    // The driver's English text goes to the log, not to the user.
    EXPECT_FALSE(e.Message().contains(QStringLiteral("NAOEXISTE"), Qt::CaseInsensitive))
        << e.Message().toStdString();
  }
  // A failed Open must not leave the query half open, or the next Open would be taken for one on
  // an active query and do nothing.
  EXPECT_FALSE(query->Active());
  EXPECT_TRUE(query->IsEmpty());
  // Fixed, the same query opens.
  query->SetSQL(kPesqEmpresa);
  // MakeQuery gave the dialects the text with the missing table as well. Emptied, a dialect falls
  // back to the general text.
  query->SetSQL_ORACLE({});
  query->SetSQL_MSSQL({});
  query->SetSQL_IB({});
  query->Open();
  EXPECT_EQ(query->Query()->RecordCount(), 3);
}

// The statement itself is valid, but the persistent field NMEMPRESA has no column to read from.
// The mismatch is raised at Open, not later when the field is read.
TEST_P(QueryTest, ResultWithoutAPersistentFieldsColumnRaises) {
  TADOIBQuery* query = MakeQuery({QStringLiteral("SELECT CDEMPRESA FROM EMPRESA")});
  EXPECT_THROW(query->Open(), EDatabaseError);
  EXPECT_FALSE(query->Active());
}

TEST_P(QueryTest, WithoutPersistentFieldsTheColumnsMakeTheFields) {
  // On the stack, so it is destroyed at the end of the test, before TearDown frees its owner.
  TADOIBQuery query(screen.get());
  query.SetSQL({QStringLiteral("SELECT CDEMPRESA, NRFILIAIS FROM EMPRESA ORDER BY CDEMPRESA")});
  query.SetADOConnection(dataModule->adcGeral);
  query.Open();
  ASSERT_EQ(query.Query()->FieldCount(), 2);
  EXPECT_EQ(query.FieldByName(QStringLiteral("CDEMPRESA"))->AsString(), QStringLiteral("01"));
  EXPECT_EQ(query.FieldByName(QStringLiteral("NRFILIAIS"))->AsFloat(), 12.0);
  // The last row is O', whose number is NULL; IsNull() tells it from a stored zero.
  query.Query()->Last();
  EXPECT_TRUE(query.FieldByName(QStringLiteral("NRFILIAIS"))->IsNull());
}

// Edit and the change to the field work on the row's buffer and are allowed; the refusal comes at
// Post, or at once for Delete.
TEST_P(QueryTest, ResultIsReadOnly) {
  TADOIBQuery* query = MakeQuery(kPesqEmpresa);
  query->Open();
  query->Query()->Edit();
  query->FieldByName(QStringLiteral("NMEMPRESA"))->SetAsString(QStringLiteral("Outra"));
  EXPECT_THROW(query->Query()->Post(), EDatabaseError);
  // The refused Post leaves the edit pending, so Cancel has to discard "Outra" before Delete and
  // the final checks.
  query->Query()->Cancel();
  EXPECT_THROW(query->Query()->Delete(), EDatabaseError);
  query->Query()->First();
  EXPECT_EQ(query->FieldByName(QStringLiteral("NMEMPRESA"))->AsString(), QStringLiteral("Matriz"));
  EXPECT_EQ(query->Query()->RecordCount(), 3);
}

TEST_P(QueryTest, ConnectionComesFromAnyOfTheThreeComponents) {
  // Sets one component per round, so each must lead to the database without help from the other
  // two.
  for (int which = 0; which < 3; ++which) {
    TADOIBQuery query(screen.get());
    query.SetSQL(kPesqEmpresa);
    if (which == 0) query.SetADOConnection(dataModule->adcGeral);
    if (which == 1) query.SetDataBase(dataModule->dtbGeral);
    if (which == 2) query.SetTransaction(dataModule->ibtGeral);
    query.Open();
    EXPECT_EQ(query.Query()->RecordCount(), 3) << "connection component " << which;
  }
  // With none set, Open raises; it does not fall back on some other connection that happens to be
  // registered.
  TADOIBQuery none(screen.get());
  none.SetSQL(kPesqEmpresa);
  EXPECT_THROW(none.Open(), EDatabaseError);
}

TEST_P(QueryTest, ConnectionClosedUnderTheQueryIsOpenedAgain) {
  TADOIBQuery* query = MakeQuery(kVdEmpresa);
  query->ParamByName(QStringLiteral("P_CDEMPRESA"))->SetValue(QStringLiteral("02"));
  query->Open();
  query->Close();
  // Closes the Qt connection directly, not through the component, as a lost connection would. The
  // next Open has to notice this and reconnect, with the parameter's value kept.
  dataModule->DbConnection().close();
  query->Open();
  EXPECT_EQ(Codes(query), QStringList{"02"});
  EXPECT_TRUE(dataModule->adcGeral->Connected());
}

// The limit counts rows in the order of the statement, so it keeps 01 and 02 and leaves out O'.
TEST_P(QueryTest, MaxRecordsLimitsTheRowsRead) {
  TADOIBQuery* query = MakeQuery(kPesqEmpresa);
  query->SetADOMaxRecords(2);
  query->Open();
  EXPECT_EQ(Codes(query), (QStringList{"01", "02"}));
}

// Picking a wrong dialect would raise for the missing table, so three rows prove that the general
// text ran.
TEST_P(QueryTest, RunsTheGeneralTextOnThisDriver) {
  TADOIBQuery* query = MakeQuery(kPesqEmpresa);
  // The other dialects name a table that does not exist; they must not be the ones run.
  query->SetSQL_ORACLE({QStringLiteral("SELECT CDEMPRESA, NMEMPRESA FROM TABELA_ORACLE")});
  query->SetSQL_MSSQL({QStringLiteral("SELECT CDEMPRESA, NMEMPRESA FROM TABELA_MSSQL")});
  query->SetSQL_IB({QStringLiteral("SELECT CDEMPRESA, NMEMPRESA FROM TABELA_IB")});
  query->Open();
  EXPECT_EQ(query->Query()->RecordCount(), 3);
}

// The name function replaces the index in the test names, giving endings such as /sqlite. It may
// return letters, digits and underscores alone.
INSTANTIATE_TEST_SUITE_P(Engines, QueryTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return std::string(info.param); });

// Works without a connection because the driver's name is passed in, so drivers that are not
// installed can be covered. Drivers without a dialect of their own, such as QMYSQL, get the
// general text, and a text of several lines comes back as a list, not joined.
TEST(QueryDialect, ChosenFromTheDriver) {
  TADOIBQuery query(nullptr);
  query.SetSQL({QStringLiteral("geral")});
  query.SetSQL_ORACLE({QStringLiteral("oracle")});
  query.SetSQL_MSSQL({QStringLiteral("mssql")});
  query.SetSQL_IB({QStringLiteral("ib"), QStringLiteral("segunda")});
  const struct {
    const char* driver;
    QStringList text;
  } cases[] = {
      {"QSQLITE", {"geral"}}, {"QPSQL", {"geral"}},          {"QOCI", {"oracle"}},
      {"QODBC", {"mssql"}},   {"QIBASE", {"ib", "segunda"}}, {"QMYSQL", {"geral"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(query.SQLForDriver(QString::fromLatin1(c.driver)), c.text) << c.driver;
  // An empty dialect text counts as not given, so QOCI now gets the general one.
  query.SetSQL_ORACLE({});
  EXPECT_EQ(query.SQLForDriver(QStringLiteral("QOCI")), QStringList{"geral"});
}

// Each placeholder becomes one "?", and names lists them in the order of the marks with repeats
// kept: X, Y2, X for three marks. Binding relies on that match. Quoted text, quoted identifiers
// and comments pass unchanged, a doubled quote does not end a literal, and an unterminated literal
// runs to the end. "::" is a cast, and a colon before a digit or a space starts no name.
TEST(QueryParams, PlaceholdersOutsideLiteralsAndComments) {
  const struct {
    const char* sql;
    const char* text;
    QStringList names;
  } cases[] = {
      {"SELECT * FROM T WHERE A = :P_A", "SELECT * FROM T WHERE A = ?", {"P_A"}},
      {"A = :X AND B = :Y2 OR C = :X", "A = ? AND B = ? OR C = ?", {"X", "Y2", "X"}},
      {"A = ':X' AND B = :Y", "A = ':X' AND B = ?", {"Y"}},
      {"A = 'it''s :X' AND B = :Y", "A = 'it''s :X' AND B = ?", {"Y"}},
      {"SELECT \":X\" FROM T", "SELECT \":X\" FROM T", {}},
      {"A = 1 -- :X\nAND B = :Y", "A = 1 -- :X\nAND B = ?", {"Y"}},
      {"A = /* :X */ :Y", "A = /* :X */ ?", {"Y"}},
      {"SELECT A::TEXT FROM T WHERE B = :B", "SELECT A::TEXT FROM T WHERE B = ?", {"B"}},
      {"A = :1 AND B = : C", "A = :1 AND B = : C", {}},
      {"A = 'unterminated :X", "A = 'unterminated :X", {}},
  };
  for (const auto& c : cases) {
    const TParsedSql parsed = ParseSqlParams(QString::fromUtf8(c.sql));
    EXPECT_EQ(parsed.text, QString::fromUtf8(c.text)) << c.sql;
    EXPECT_EQ(parsed.names, c.names) << c.sql;
  }
}

TEST(QueryParams, ParamCheckOffTakesNoParameters) {
  TADOIBQuery query(nullptr);
  query.SetSQL(kVdEmpresa);
  EXPECT_EQ(query.ParamCount(), 1);
  // Takes effect at once on the text already set: the parameter found before is dropped without
  // another SetSQL.
  query.SetParamCheck(false);
  EXPECT_EQ(query.ParamCount(), 0);
  EXPECT_THROW(query.ParamByName(QStringLiteral("P_CDEMPRESA")), EDatabaseError);
}

// The conversion happens in BoundValue(), not in SetValue(): "12.5" becomes the number 12.5, while
// "doze" is accepted as a value and raises when it is to be bound.
TEST(QueryParams, FloatParameterBindsANumberOrRaises) {
  TParam param(QStringLiteral("VR"));
  param.SetDataType(ftFloat);
  param.SetValue(QStringLiteral("12.5"));
  EXPECT_EQ(param.BoundValue(), QVariant(12.5));
  param.SetValue(QStringLiteral("doze"));
  EXPECT_THROW(param.BoundValue(), EDatabaseError);
  // A cleared parameter binds as null, not as zero, and does not raise although there is no number
  // to convert.
  param.Clear();
  EXPECT_TRUE(param.BoundValue().isNull());
}

}  // namespace
