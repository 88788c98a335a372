// The SQLite floor: one connection per client thread (no connection mutex, no memory
// statistics, so no global allocator lock), statements prepared once. Saves queue in arrival
// order for their transaction inside the process, the best one process can do for SQLite's
// single writer (no sleeping in the busy handler); a busy timeout remains as a fallback.

#include <sqlite3.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "FloorDatabase.h"
#include "FloorStatements.h"

namespace bench {

namespace {

// How long SQLite retries a lock before giving up. The queue orders only the saves of sessions, so
// this still matters for locks taken by execute() or by another process.
constexpr int kBusyTimeoutMs = 5000;

// Writers take turns in the order they came.
class WriterQueue {
 public:
  // Takes a ticket and sleeps until it is served. With next_ at 5 and serving_ at 3 the caller
  // gets 5 and waits for two unlocks. The names lock and unlock are what std::lock_guard calls.
  void lock() {
    std::unique_lock<std::mutex> guard(mutex_);
    const uint64_t ticket = next_++;
    turn_.wait(guard, [&] { return serving_ == ticket; });
  }
  void unlock() {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      ++serving_;
    }
    // All waiters must wake, as only the one holding the served ticket can go on; waking a single
    // wrong one would leave the queue standing still.
    turn_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable turn_;
  // Equal to serving_ when no one holds or awaits a turn.
  uint64_t next_ = 0;
  uint64_t serving_ = 0;
};

// sqlite3_config is accepted only before the library is initialized, so this runs ahead of the
// first open, and once even when several threads open together. The multithread mode requires that
// no connection is used by two threads at the same time.
void configureLibraryOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    sqlite3_config(SQLITE_CONFIG_MULTITHREAD);
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    sqlite3_initialize();
  });
}

sqlite3* openConnection(const std::string& path) {
  configureLibraryOnce();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    // A failed open can still hand back a handle. Its message is copied before the close, which
    // would free it.
    const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw std::runtime_error("sqlite3_open_v2 " + path + ": " + message);
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // Foreign key enforcement is a setting of the connection, not of the file, so each new
  // connection has to turn it on.
  for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA foreign_keys=ON"})
    if (sqlite3_exec(db, pragma, nullptr, nullptr, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string(pragma) + ": " + sqlite3_errmsg(db));
  return db;
}

std::string pragmaValue(sqlite3* db, const char* pragma) {
  sqlite3_stmt* statement = nullptr;
  std::string value = "?";
  if (sqlite3_prepare_v2(db, pragma, -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW)
    value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  sqlite3_finalize(statement);
  return value;
}

class SqliteSession : public FloorSession {
 public:
  SqliteSession(const std::string& path, int client, Method method, WriterQueue& writers,
                bool history)
      : FloorSession(method),
        db_(openConnection(path)),
        code_(loadCompany(client)),
        writers_(writers) {
    if (history) {
      history_ = prepare(sql::insertHistory());
      historyPage_ = prepare(sql::historyPageSql());
    }
    read_ = prepare(sql::kSelectParamEmpresa);
    begin_ = prepare("BEGIN IMMEDIATE");
    update_ = prepare(sql::kUpdateUnchanged);
    commit_ = prepare("COMMIT");
    rollback_ = prepare("ROLLBACK");
  }
  ~SqliteSession() override {
    for (sqlite3_stmt* statement : statements_) sqlite3_finalize(statement);
    sqlite3_close(db_);
  }

 private:
  sqlite3_stmt* prepare(const char* text) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(db_, text, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
        SQLITE_OK)
      throw std::runtime_error(std::string("prepare: ") + sqlite3_errmsg(db_));
    // Kept here for the destructor; the named statement pointers do not own anything.
    statements_.push_back(statement);
    return statement;
  }

  void bindText(sqlite3_stmt* statement, int position, const std::string& text) {
    // SQLITE_STATIC makes no copy, so the text must stay alive and unchanged while bound; the
    // callers pass code_, which lives as long as the session.
    sqlite3_bind_text(statement, position, text.data(), int(text.size()), SQLITE_STATIC);
  }

  // Steps a statement to its end; `rows` counts the rows it gave.
  bool run(sqlite3_stmt* statement, int* rows = nullptr) {
    int code;
    while ((code = sqlite3_step(statement)) == SQLITE_ROW)
      if (rows) ++*rows;
    // Reset after failure too, so that the statement can be bound and stepped again on the next
    // call.
    sqlite3_reset(statement);
    return code == SQLITE_DONE;
  }

  bool read() override {
    return readRows(read_, sql::kSelectParamEmpresaColumns, sql::kMinimumIndex, 1);
  }
  bool readHistory() override {
    return historyPage_ && readRows(historyPage_, sql::kHistoryColumns, -1, 0);
  }

  // Every value of every row of the statement for the client's company, as text but for the
  // column `number`; false unless it gave `wanted` rows (any number but none when 0).
  bool readRows(sqlite3_stmt* statement, int columns, int number, int wanted) {
    bindText(statement, 1, code_);
    int rows = 0;
    size_t bytes = 0;
    int code;
    while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
      ++rows;
      for (int column = 0; column < columns; ++column)
        if (column == number)
          bytes += sqlite3_column_double(statement, column) > 0;
        else
          bytes += size_t(sqlite3_column_bytes(statement, column)) +
                   (sqlite3_column_text(statement, column) != nullptr);
    }
    sqlite3_reset(statement);
    return code == SQLITE_DONE && (wanted ? rows == wanted : rows > 0) && bytes > 0;
  }

  bool save() override {
    const double from = raised_ ? 2 : 1;
    const double to = raised_ ? 1 : 2;
    std::lock_guard<WriterQueue> turn(writers_);
    if (!run(begin_)) return false;
    int position = 1;
    for (int pass = 0; pass < 2; ++pass)
      for (int i = pass == 0 ? 1 : 0; i < 9; ++i, ++position)
        if (i == 0)
          bindText(update_, position, code_);
        else if (i == sql::kMinimumIndex)
          sqlite3_bind_double(update_, position, pass == 0 ? to : from);
        else
          sqlite3_bind_text(update_, position, sql::kLoadRecordText[i], -1, SQLITE_STATIC);
    const bool ok =
        run(update_) && sqlite3_changes(db_) == 1 && writeHistory(from, to) && run(commit_);
    if (!ok) {
      run(rollback_);
      return false;
    }
    raised_ = !raised_;
    return true;
  }

  // The history row of the save, when the schema keeps one.
  bool writeHistory(double from, double to) {
    // No history counts as success, so the save goes on to its commit.
    if (!history_) return true;
    const std::string moment = sql::historyMoment();
    const char* values[] = {code_.c_str(),
                            moment.c_str(),
                            sql::kHistorySequence,
                            "",
                            "N",
                            sql::kHistoryPeer,
                            sql::kHistoryColumn,
                            from == 1 ? "1" : "2",
                            to == 1 ? "1" : "2"};
    // SQLITE_TRANSIENT makes SQLite copy the values, because `moment` is gone after the return
    // while the bindings remain. Parameters count from 1.
    for (int i = 0; i < 9; ++i) sqlite3_bind_text(history_, i + 1, values[i], -1, SQLITE_TRANSIENT);
    return run(history_);
  }

  sqlite3* db_;
  std::string code_;
  WriterQueue& writers_;
  bool raised_ = false;
  std::vector<sqlite3_stmt*> statements_;
  sqlite3_stmt *read_, *begin_, *update_, *commit_, *rollback_;
  sqlite3_stmt* history_ = nullptr;
  sqlite3_stmt* historyPage_ = nullptr;
};

class SqliteFloor : public FloorDatabase {
 public:
  explicit SqliteFloor(std::string path) : path_(std::move(path)) {}

  std::string description() override {
    // Opened the same way as a session's connection, so the reported settings are those the
    // sessions run with.
    sqlite3* db = openConnection(path_);
    const std::string text =
        std::string("sqlite3 ") + sqlite3_libversion() +
        ", journal_mode=" + pragmaValue(db, "PRAGMA journal_mode") +
        ", synchronous=" + pragmaValue(db, "PRAGMA synchronous") +
        " (0 off, 1 normal, 2 full), writers queued in arrival order in the process";
    sqlite3_close(db);
    return text;
  }

  void execute(const std::string& text) override {
    sqlite3* db = openConnection(path_);
    char* error = nullptr;
    const int code = sqlite3_exec(db, text.c_str(), nullptr, nullptr, &error);
    // The message is copied before its buffer is freed, and the connection closed before the
    // throw.
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (code != SQLITE_OK) throw std::runtime_error("sqlite3_exec: " + message);
  }

  std::unique_ptr<LoadSession> session(int client, Method method) override {
    return std::make_unique<SqliteSession>(path_, client, method, writers_, writesHistory());
  }

 private:
  std::string path_;
  WriterQueue writers_;
};

}  // namespace

std::unique_ptr<FloorDatabase> openSqliteFloor(const std::string& path) {
  return std::make_unique<SqliteFloor>(path);
}

}  // namespace bench
