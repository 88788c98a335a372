#include "ServerCalls.h"

#include <QJsonArray>
#include <QJsonObject>
#include <stdexcept>
#include <vector>

#include "FloorStatements.h"
#include "LineSocket.h"
#include "wire/Packet.h"
#include "wire/Rpc.h"
#include "wire/ServerResult.h"

namespace bench {

namespace {

const char kServerName[] = "HOX00400.rdmParametroGestao";
const char kSuccessMarker[] = "\"ok\":true";

std::string line(int id, const QString& method, const QJsonArray& params) {
  return wire::rpc::encodeRequest(id, method, params).toStdString();
}

// The full decode of a reply, to check what isSuccessReply decides by its marker.
wire::ServerResult decodeResult(const std::string& reply) {
  QByteArray bytes = QByteArray::fromStdString(reply);
  // Only the line's own ending is cut; a reply without one is decoded as it came.
  if (bytes.endsWith('\n')) bytes.chop(1);
  const wire::rpc::Reply decoded = wire::rpc::decodeReply(bytes);
  if (decoded.isError)
    throw std::runtime_error("the server answered an error: " + decoded.errorMessage.toStdString());
  return wire::decodeServerResult(decoded.result.toObject());
}

std::string roundTrip(LineSocket& socket, const std::string& request) {
  std::string reply;
  if (!socket.exchange(request, reply))
    throw std::runtime_error("the server closed the connection");
  return reply;
}

// Encodes one Modified change that carries both rows, `from` as the original and `to` as the new
// one. Raise and lower swap the two, so each save starts from the values the other one left.
std::string save(const wire::RecordSet& loaded, const wire::Row& from, const wire::Row& to,
                 int id) {
  const QJsonObject delta =
      wire::encodeChangeLog({loaded.fields, {{wire::ChangeKind::Modified, from, to}}});
  return line(id, QStringLiteral("SetParamEmpresa"), {delta});
}

// Sends the link's login, when it has one, and then `open`.
void logInAndOpen(LineSocket& socket, const ServerLink& link, const ClientCalls& calls) {
  // The login must be accepted before `open` goes out. Acceptance is judged by the text "result"
  // in the reply, without decoding it.
  if (!link.login.empty() && roundTrip(socket, link.login).find("\"result\"") == std::string::npos)
    throw std::runtime_error("the login was refused");
  if (roundTrip(socket, calls.open).find("\"result\"") == std::string::npos)
    throw std::runtime_error("open was refused");
}

class LineSession : public LoadSession {
 public:
  LineSession(uint16_t port, const ClientCalls& calls, Method method, const ServerLink* link)
      : socket_(port, link ? link->tls : nullptr), calls_(calls), method_(method) {
    if (link) logInAndOpen(socket_, *link, calls_);
  }

  bool call(long index) override {
    const Call call = callOf(method_, index);
    const std::string& request = call == Call::History ? calls_.history
                                 : call == Call::Read  ? calls_.get
                                 : raised_             ? calls_.lower
                                                       : calls_.raise;
    if (!socket_.exchange(request, reply_) || !isSuccessReply(reply_)) return false;
    if (call == Call::Save) raised_ = !raised_;
    return true;
  }

 private:
  LineSocket socket_;
  const ClientCalls& calls_;
  Method method_;
  bool raised_ = false;
  std::string reply_;
};

}  // namespace

bool isSuccessReply(const std::string& reply) {
  // The match is on exact bytes, so a success spelled with a space after the colon would count as
  // a failure. prepareClientCalls compares this with the full decode before the timed run.
  return reply.find(kSuccessMarker) != std::string::npos;
}

ClientCalls prepareClientCalls(const ServerLink& link, int client) {
  ClientCalls calls;
  calls.open = line(1, QStringLiteral("open"), {QString::fromLatin1(kServerName)});
  const QString company = QString::fromStdString(loadCompany(client));
  calls.get = line(2, QStringLiteral("GetEmpresa"), {company});
  calls.history = line(5, QStringLiteral("GetHistorico"), {company});
  LineSocket socket(link.port, link.tls);
  logInAndOpen(socket, link, calls);
  const std::string loadedReply = roundTrip(socket, calls.get);
  const wire::ServerResult loaded = decodeResult(loadedReply);
  const wire::RecordSet records = wire::decodeRecordSet(loaded.packet);
  const int minimum = records.indexOf(QStringLiteral("VRMINDEPBEM"));
  if (!loaded.ok || records.rows.size() != 1 || minimum < 0 ||
      records.rows.first().at(minimum).toDouble() != 1.0)
    throw std::runtime_error("load company " + loadCompany(client) + " is not as set up");
  const wire::Row low = records.rows.first();
  wire::Row high = low;
  high[minimum] = 2.0;
  calls.raise = save(records, low, high, 3);
  calls.lower = save(records, high, low, 4);
  const std::string raised = roundTrip(socket, calls.raise);
  const std::string lowered = roundTrip(socket, calls.lower);
  const std::string history = roundTrip(socket, calls.history);
  for (const std::string* reply : {&loadedReply, &raised, &lowered, &history})
    if (!decodeResult(*reply).ok || !isSuccessReply(*reply))
      throw std::runtime_error("a prepared call did not succeed: " + reply->substr(0, 500));
  if (wire::decodeRecordSet(decodeResult(history).packet).rows.isEmpty())
    throw std::runtime_error("load company " + loadCompany(client) + " has no history");
  calls.getReply = loadedReply;
  calls.saveReply = raised;
  calls.historyReply = history;
  return calls;
}

std::unique_ptr<LoadSession> serverSession(const ServerLink& link, const ClientCalls& calls,
                                           Method method) {
  return std::make_unique<LineSession>(link.port, calls, method, &link);
}

std::unique_ptr<LoadSession> bareSession(uint16_t port, const ClientCalls& calls, Method method) {
  return std::make_unique<LineSession>(port, calls, method, nullptr);
}

IdleConnections::IdleConnections(const ServerLink& link, const ClientCalls& calls, int count)
    : calls_(calls) {
  sockets_.reserve(size_t(count));
  for (int i = 0; i < count; ++i) {
    try {
      auto socket = std::make_unique<LineSocket>(link.port, link.tls);
      logInAndOpen(*socket, link, calls);
      sockets_.push_back(std::move(socket));
    } catch (const std::exception&) {
      break;
    }
  }
}

IdleConnections::~IdleConnections() = default;

int IdleConnections::answering() {
  int answered = 0;
  std::string reply;
  for (auto& socket : sockets_)
    answered += socket->exchange(calls_.get, reply) && isSuccessReply(reply);
  return answered;
}

}  // namespace bench
