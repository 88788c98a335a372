// Request lines as a client may send them, through a real session: a Dispatcher of the
// server parts linked in (the parameter screen's), opened on its server object, on an SQLite
// database with the demo data made once per process in a temporary folder. Every request
// with an id (or that cannot be decoded) gets one reply, a valid JSON-RPC response with the
// id as sent; none reaches the client as a crash or a leak. What an input stores is undone
// before the next one, so that every input starts from the demo data and a fault replays.

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <memory>

#include "FuzzTarget.h"
#include "appserver/net/Dispatcher.h"
#include "appserver/parts/PartSetup.h"
#include "appserver/parts/ServerPartCatalog.h"
#include "db/ConnectionProvider.h"
#include "db/WriteTransaction.h"
#include "hox00400/shared/ParametroGestaoRemote.h"
#include "wire/Rpc.h"

namespace {

// The database and the server objects on it, for the whole run.
class Session {
 public:
  Session()
      : parts_(appserver::registeredServerParts()),
        connections_(hoxdb::DatabaseLocation::parse(dir_.filePath(QStringLiteral("fuzz.db")))) {
    connections_.openForThisThread();
    appserver::migrateSchema(db(), parts_);
    appserver::fillDemoData(db(), parts_);
    registry_ = appserver::serverObjectRegistry(parts_, connections_);
  }

  const appserver::ServerRegistry& registry() const { return registry_; }
  hoxdb::Connection& db() { return connections_.connectionForThisThread(); }

  // Rows this connection has written, rolled back or not.
  qint64 changes() {
    hoxdb::Rows rows = db().exec(QStringLiteral("SELECT total_changes()"));
    return rows.next() ? rows.value(0).toLongLong() : -1;
  }
  // Back to the demo data: the parameter records and their history are the only tables a
  // call writes (besides the cache's change record, kept by triggers, one row per key, which
  // no call reads).
  void restoreDemoData() {
    {
      hoxdb::WriteTransaction transaction(db());
      db().exec(QStringLiteral("DELETE FROM PARAMEMPRESAHIST"));
      db().exec(QStringLiteral("DELETE FROM PARAMEMPRESA"));
      transaction.commit();
    }
    appserver::fillDemoData(db(), parts_);
  }

 private:
  QTemporaryDir dir_;
  QList<appserver::ServerPart> parts_;
  hoxdb::ConnectionProvider connections_;
  appserver::ServerRegistry registry_;
};

Session& session() {
  // Log lines of refused calls would drown the fuzzer's own output.
  static const bool quiet = [] {
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
      if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        std::abort();
      }
    });
    return true;
  }();
  (void)quiet;
  static Session instance;
  return instance;
}

// One reply line: a JSON-RPC 2.0 response object with an id and either a result or an error
// of an integer code and a message text, that the client's decoder reads.
void checkReply(const QByteArray& line, const std::optional<wire::rpc::Request>& request) {
  HOX_FUZZ_CHECK(line.endsWith('\n') && line.count('\n') == 1);
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(line, &error);
  HOX_FUZZ_CHECK(error.error == QJsonParseError::NoError && document.isObject());
  const QJsonObject reply = document.object();
  HOX_FUZZ_CHECK(reply.value(QLatin1String("jsonrpc")) == QLatin1String("2.0"));
  HOX_FUZZ_CHECK(reply.contains(QLatin1String("id")));
  HOX_FUZZ_CHECK(reply.contains(QLatin1String("result")) != reply.contains(QLatin1String("error")));
  if (reply.contains(QLatin1String("error"))) {
    const QJsonObject fault = reply.value(QLatin1String("error")).toObject();
    const QJsonValue code = fault.value(QLatin1String("code"));
    HOX_FUZZ_CHECK(code.isDouble() && code.toDouble() == double(code.toInteger()));
    HOX_FUZZ_CHECK(fault.value(QLatin1String("message")).isString());
  }
  const wire::rpc::Reply decoded = wire::rpc::decodeReply(line.chopped(1));
  if (request) HOX_FUZZ_CHECK(decoded.id == request->id);
}

void serve(appserver::Dispatcher& dispatcher, const QByteArray& line) {
  std::optional<wire::rpc::Request> request;
  try {
    request = wire::rpc::decodeRequest(line);
  } catch (const wire::rpc::InvalidRequest&) {
  }
  const std::optional<QByteArray> reply = dispatcher.handleFrame(line);
  HOX_FUZZ_CHECK(reply.has_value() == (!request || request->hasId));
  if (reply) checkReply(*reply, request);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Session& demo = session();
  const qint64 changesBefore = demo.changes();
  {
    appserver::Dispatcher dispatcher(demo.registry(), QStringLiteral("127.0.0.1:50412"));
    dispatcher.identity().peer = QStringLiteral("127.0.0.1:50412");
    serve(dispatcher, QByteArray(R"({"jsonrpc":"2.0","id":0,"method":"open","params":[")") +
                          hox00400::remote::kServerName + R"("]})");
    HOX_FUZZ_CHECK(dispatcher.isOpen());
    // Lines as the connection cuts them, blank ones skipped.
    wire::rpc::LineFramer framer;
    framer.append(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    framer.append("\n");
    while (std::optional<QByteArray> line = framer.nextLine())
      if (!line->trimmed().isEmpty()) serve(dispatcher, *line);
  }
  if (demo.changes() != changesBefore) demo.restoreDemoData();
  return 0;
}
