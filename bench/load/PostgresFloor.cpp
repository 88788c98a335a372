// The PostgreSQL floor: one libpq connection per client, each statement prepared once
// (PQprepare) and run with PQexecPrepared: one round trip per statement. BEGIN and COMMIT
// go as simple queries, as a driver sends them.

#include <libpq-fe.h>

#include <stdexcept>
#include <vector>

#include "FloorDatabase.h"
#include "FloorStatements.h"

namespace bench {

namespace {

// Returns an open connection that the caller must release with PQfinish. The error text belongs to
// the connection, so it is copied before that is finished.
PGconn* connect(const std::string& conninfo) {
  PGconn* connection = PQconnectdb(conninfo.c_str());
  if (PQstatus(connection) != CONNECTION_OK) {
    const std::string message = PQerrorMessage(connection);
    PQfinish(connection);
    throw std::runtime_error("PQconnectdb: " + message);
  }
  return connection;
}

// Runs a result-returning call; true when its status is `wanted`. `rows` gets the row count.
bool check(PGresult* result, ExecStatusType wanted, int* rows = nullptr) {
  const bool ok = PQresultStatus(result) == wanted;
  if (ok && rows) *rows = PQntuples(result);
  PQclear(result);
  return ok;
}

// Reads a single value from a one-row answer, for the description. A failed query yields "?", so
// that a missing setting does not stop the benchmark.
std::string value(PGconn* connection, const char* query) {
  PGresult* result = PQexec(connection, query);
  std::string text = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1
                         ? PQgetvalue(result, 0, 0)
                         : "?";
  PQclear(result);
  return text;
}

class PostgresSession : public FloorSession {
 public:
  PostgresSession(const std::string& conninfo, int client, Method method, bool history)
      : FloorSession(method),
        connection_(connect(conninfo)),
        code_(loadCompany(client)),
        history_(history) {
    if (history_) {
      prepare("history", sql::insertHistory(), 9);
      prepare("history page", sql::historyPageSql(), 1);
    }
    prepare("read", sql::kSelectParamEmpresa, 1);
    prepare("update", sql::kUpdateUnchanged, 17);
  }
  ~PostgresSession() override { PQfinish(connection_); }

 private:
  void prepare(const char* name, const char* text, int parameters) {
    const std::string numbered = sql::numberedPlaceholders(text);
    if (!check(PQprepare(connection_, name, numbered.c_str(), parameters, nullptr),
               PGRES_COMMAND_OK))
      throw std::runtime_error(std::string("PQprepare: ") + PQerrorMessage(connection_));
  }

  // Passes the values as text and asks for text back. The vector holds bare pointers, so the
  // strings must outlive the call; the caller must clear the result.
  PGresult* execute(const char* name, const std::vector<const char*>& values) {
    return PQexecPrepared(connection_, name, int(values.size()), values.data(), nullptr, nullptr,
                          0);
  }

  bool read() override { return readRows("read", sql::kSelectParamEmpresaColumns, 1); }
  bool readHistory() override {
    return history_ && readRows("history page", sql::kHistoryColumns, 0);
  }

  // Every value of every row of the statement's result; false unless it gave `rows` rows
  // (any number but none when `rows` is 0).
  bool readRows(const char* statement, int columns, int rows) {
    PGresult* result = execute(statement, {code_.c_str()});
    const int count = PQntuples(result);
    bool ok = PQresultStatus(result) == PGRES_TUPLES_OK && (rows ? count == rows : count > 0);
    size_t bytes = 0;
    if (ok)
      for (int row = 0; row < count; ++row)
        for (int column = 0; column < columns; ++column)
          bytes += size_t(PQgetlength(result, row, column)) + !PQgetisnull(result, row, column);
    PQclear(result);
    return ok && bytes > 0;
  }

  bool save() override {
    const char* from = raised_ ? "2" : "1";
    const char* to = raised_ ? "1" : "2";
    if (!check(PQexec(connection_, "BEGIN"), PGRES_COMMAND_OK)) return false;
    std::vector<const char*> values;
    for (int i = 1; i < 9; ++i)
      values.push_back(i == sql::kMinimumIndex ? to : sql::kLoadRecordText[i]);
    for (int i = 0; i < 9; ++i)
      values.push_back(i == 0                    ? code_.c_str()
                       : i == sql::kMinimumIndex ? from
                                                 : sql::kLoadRecordText[i]);
    PGresult* result = execute("update", values);
    bool ok = PQresultStatus(result) == PGRES_COMMAND_OK && std::string(PQcmdTuples(result)) == "1";
    PQclear(result);
    if (ok && history_) {
      const std::string moment = sql::historyMoment();
      ok = check(execute("history", {code_.c_str(), moment.c_str(), sql::kHistorySequence, "", "N",
                                     sql::kHistoryPeer, sql::kHistoryColumn, from, to}),
                 PGRES_COMMAND_OK);
    }
    if (!ok) {
      check(PQexec(connection_, "ROLLBACK"), PGRES_COMMAND_OK);
      return false;
    }
    if (!check(PQexec(connection_, "COMMIT"), PGRES_COMMAND_OK)) return false;
    raised_ = !raised_;
    return true;
  }

  PGconn* connection_;
  std::string code_;
  bool history_;
  bool raised_ = false;
};

class PostgresFloor : public FloorDatabase {
 public:
  explicit PostgresFloor(std::string conninfo) : conninfo_(std::move(conninfo)) {}

  std::string description() override {
    PGconn* connection = connect(conninfo_);
    const std::string text = "libpq " + std::to_string(PQlibVersion()) + ", server " +
                             value(connection, "SHOW server_version") +
                             ", fsync=" + value(connection, "SHOW fsync") +
                             ", synchronous_commit=" + value(connection, "SHOW synchronous_commit");
    PQfinish(connection);
    return text;
  }

  // Opens a connection for each call, so session settings and temporary tables do not last from
  // one call to the next.
  void execute(const std::string& text) override {
    PGconn* connection = connect(conninfo_);
    PGresult* result = PQexec(connection, text.c_str());
    // Rows are accepted as well as plain commands, since detectHistory() runs a SELECT through
    // here.
    const bool ok =
        PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
    const std::string message = PQerrorMessage(connection);
    PQclear(result);
    PQfinish(connection);
    if (!ok) throw std::runtime_error("PQexec: " + message);
  }

  // The history flag is copied into the session, so detectHistory() must have run before sessions
  // are made.
  std::unique_ptr<LoadSession> session(int client, Method method) override {
    return std::make_unique<PostgresSession>(conninfo_, client, method, writesHistory());
  }

 private:
  std::string conninfo_;
};

}  // namespace

// Does not connect yet; an unreachable database shows up as an exception from the first call that
// needs it.
std::unique_ptr<FloorDatabase> openPostgresFloor(const std::string& conninfo) {
  return std::make_unique<PostgresFloor>(conninfo);
}

}  // namespace bench
