#pragma once
// What a module's server part brings to the server: its server objects, each with a table of
// methods (name, arguments with their kinds, read or write, handler), its tables' migration
// steps and its demo data. The server checks a call's arguments against the table before the
// handler runs, so a handler reads its arguments without checking them again.

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "appserver/net/SessionIdentity.h"
#include "appserver/storage/Schema.h"
#include "db/Connection.h"
#include "wire/JsonText.h"

namespace appserver {

enum class ArgumentKind {
  Text,   // a JSON string
  Value,  // any JSON value; the handler decodes it (a data packet, say)
};

struct Argument {
  QString name;
  ArgumentKind kind = ArgumentKind::Text;
  bool optional = false;  // only the last arguments may be optional
  int maxLength = 0;      // for a text: the most characters it may have (0: no limit)
};

// Whether a method only reads or also writes: a read needs the right to look, a write the
// right to change.
enum class Access { Read, Write };

// What a handler works with: the worker thread's database connection and the connection's
// user.
struct MethodContext {
  hoxdb::Connection& connection;
  const SessionIdentity& session;
};

// Runs one method with arguments that its table has checked, and returns its result as JSON
// text (a wire::ServerResult written with writeServerResult). Throws wire::RpcFault for what
// the table cannot check.
using MethodHandler = std::function<wire::JsonText(const MethodContext&, const QJsonArray&)>;

// The companies whose parameters a call concerns, from its checked arguments: where a login
// is required, a read needs the right "consultar" and a write the right "alterar" on each
// (CompanyRights.h). Throws wire::RpcFault(kInvalidParams) when they cannot be read.
using CompaniesOfCall = std::function<QStringList(const QJsonArray&)>;

struct Method {
  QString name;
  QList<Argument> arguments;
  Access access = Access::Read;
  MethodHandler handler;
  // Empty: the call concerns no company, and every user who may call at all may call it.
  CompaniesOfCall companies = {};
};

// A server object that connections open by name: the module's code, a dot, its own name.
struct ServerObject {
  QString name;
  QList<Method> methods;
};

struct ServerPart {
  QString name;  // the module's code; names its tables in SCHEMAPART
  QList<storage::SchemaStep> schema;
  // Inserts the part's missing sample rows, inside the caller's transaction. May be empty.
  std::function<void(hoxdb::Connection&)> fillDemoData;
  QList<ServerObject> objects;
};

}  // namespace appserver
