// hox-wire-codec-bench: the CPU cost of encoding and decoding the frames of the parameter
// screen's calls, in microseconds per frame (median of 7 runs of N frames), each along the
// path that the host and the server take today and next to a floor measured in the same run:
// the document parser's and serialiser's own work on the same bytes, and a memcpy of the frame.
//
//   server: a request line decoded (decodeRequest), a save's change log read by the server
//           part (readParamEmpresaDelta); GetEmpresa's reply written row by row from the values
//           (RecordSetReply, its opening made once), other record sets from a RecordSet
//           (writeServerResult), the save's result; each line made by encodeAnswer;
//   host:   a call's arguments written once (writeArguments; the change log straight as JSON
//           text, as the client data set gives it), the line made by encodeCall; a reply read
//           in one parse (decodeCallReply), then its result checked and its packet read.
//
//   hox-wire-codec-bench [--frames N] [--rows R]
//
// --rows sets the rows of the list reply (GetTipoForn), 20 by default.

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "hox00400/server/ParamEmpresaDelta.h"
#include "wire/CallCodec.h"
#include "wire/JsonWriter.h"
#include "wire/Packet.h"
#include "wire/RecordSetReply.h"
#include "wire/Rpc.h"
#include "wire/ServerResult.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace wire;

volatile qsizetype sink;  // keeps the measured work from being optimised away

// Times seven runs of `frames` calls and returns the middle one, index 3 after sorting, so a run
// or two disturbed by other load does not shift the figure. A run of 20000 frames that takes 30 ms
// counts as 1.5 us per frame. `frames` must be at least 1, since it is the divisor.
template <class Work>
double microsecondsPerFrame(int frames, Work work) {
  std::vector<double> runs;
  for (int run = 0; run < 7; ++run) {
    const auto start = Clock::now();
    for (int i = 0; i < frames; ++i) work();
    runs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() /
                   frames);
  }
  std::sort(runs.begin(), runs.end());
  return runs[runs.size() / 2];
}

void row(const char* label, double microseconds) {
  std::printf("  %-72s %8.2f us\n", label, microseconds);
}

// One company record. The values stand in the order of the fields, so index 3 is VRMINDEPBEM,
// which decodeRequests() changes by that position. CDTIPOFORN and NMTIPOFORN are null, so the
// frames carry nulls as well as text and a number.
RecordSet empresa() {
  RecordSet records;
  records.fields = {{"CDEMPRESA", FieldKind::Text, 2, "Código empresa"},
                    {"CDTIPOFORN", FieldKind::Text, 3, "Tipo de Fornecedor"},
                    {"CDPICTBEM", FieldKind::Text, 20, "Mascara"},
                    {"VRMINDEPBEM", FieldKind::Float, 0, "Valor Minimo"},
                    {"IDTPCALCDEPREC", FieldKind::Text, 1, {}},
                    {"NRDIAAQUIBEM", FieldKind::Text, 2, {}},
                    {"NMEMPRESA", FieldKind::Text, 40, "Empresa"},
                    {"NMTIPOFORN", FieldKind::Text, 40, "Tipo Fornecedor"},
                    {"IDAGRUPCONTATIV", FieldKind::Text, 1, {}},
                    {"IDUSAPTRBAIX", FieldKind::Text, 1, {}},
                    {"IDAGRUPAITEM", FieldKind::Text, 1, {}}};
  records.rows = {{QString("01"), QVariant(), QString("a.9999.999"), 150.0, QString("3"),
                   QString("15"), QString("Empresa Modelo Ltda"), QVariant(), QString("S"),
                   QString("N"), QString("S")}};
  return records;
}

// Codes count from 1 and are padded to three digits: the first row is "001". Zero rows give a
// record set that has fields but no records.
RecordSet tiposForn(int rows) {
  RecordSet records;
  records.fields = {{"CDTIPOFORN", FieldKind::Text, 3, "Código"},
                    {"NMTIPOFORN", FieldKind::Text, 40, "Nome"}};
  for (int i = 0; i < rows; ++i)
    records.rows.append({QString::number(i + 1).rightJustified(3, '0'),
                         QStringLiteral("Tipo de fornecedor número %1").arg(i + 1)});
  return records;
}

rpc::Answer answerOf(JsonText result) {
  rpc::Answer answer;
  answer.id = 7;
  answer.result = std::move(result);
  return answer;
}

// A reply as the server part writes a record set that it holds as values (GetTipoForn,
// GetMaskJaCad).
QByteArray serverReply(const RecordSet& records) {
  return rpc::encodeAnswer(answerOf(writeServerResult(records)));
}

// A reply as the server part writes a record set from the database's rows (GetEmpresa,
// GetHistorico): each value straight into the reply, the opening with the fields made once.
QByteArray rowsReply(const RecordSetReplyKind& kind, const RecordSet& records) {
  RecordSetReply reply(kind);
  for (const Row& values : records.rows) {
    reply.beginRow();
    for (const QVariant& value : values)
      if (value.isNull())
        reply.null();
      else if (value.typeId() == QMetaType::Double)
        reply.number(value.toDouble());
      else
        reply.text(value.toString().toUtf8());
    reply.endRow();
  }
  return rpc::encodeAnswer(answerOf(reply.finish()));
}

// The same reply built as a document first, then serialised (the document path).
QJsonObject replyDocument(const RecordSet& records) {
  // The id is the same 7 that serverReply() uses, so the two paths build a reply to the same call.
  return {{"jsonrpc", "2.0"},
          {"id", 7},
          {"result", encodeServerResult(ServerResult::success(encodeRecordSet(records)))}};
}

void encodeReplies(const char* name, const RecordSet& records, int frames) {
  const QByteArray line = serverReply(records);
  std::printf("encode the %s reply on the server (%lld bytes):\n", name,
              static_cast<long long>(line.size()));
  const RecordSetReplyKind kind(records.fields);
  row("ours, from rows: RecordSetReply (GetEmpresa, GetHistorico) + encodeAnswer",
      microsecondsPerFrame(frames, [&] { sink = rowsReply(kind, records).size(); }));
  row("ours, from a RecordSet: writeServerResult (GetTipoForn) + encodeAnswer",
      microsecondsPerFrame(frames, [&] { sink = serverReply(records).size(); }));
  row("document path: reply as QJsonObject (encodeServerResult), toJson",
      microsecondsPerFrame(frames, [&] {
        sink = QJsonDocument(replyDocument(records)).toJson(QJsonDocument::Compact).size();
      }));
  const QJsonObject built = replyDocument(records);
  row("floor: QJsonDocument::toJson of the reply already built", microsecondsPerFrame(frames, [&] {
        sink = QJsonDocument(built).toJson(QJsonDocument::Compact).size();
      }));
  QByteArray copy(line.size(), Qt::Uninitialized);
  row("floor: memcpy of the reply's bytes", microsecondsPerFrame(frames, [&] {
        std::memcpy(copy.data(), line.constData(), line.size());
        sink = copy.at(line.size() / 2);
      }));
}

// What the host does with a reply line: one parse, the result checked, the packet read.
qsizetype readReply(QByteArrayView line) {
  const rpc::CallReply reply = rpc::decodeCallReply(line);
  const ServerResult result = decodeServerResult(reply.result.toJsonObject());
  return result.packet.isEmpty() ? qsizetype(result.ok)
                                 : decodeRecordSet(result.packet).rows.size();
}

void decodeReply(const char* name, const QByteArray& reply, bool recordSet, int frames) {
  const QByteArray line = reply.chopped(1);
  std::printf("decode the %s reply on the host (%lld bytes):\n", name,
              static_cast<long long>(line.size()));
  row(recordSet ? "ours: decodeCallReply + decodeServerResult + decodeRecordSet"
                : "ours: decodeCallReply + decodeServerResult",
      microsecondsPerFrame(frames, [&] { sink = readReply(line); }));
  row("ours: decodeCallReply alone",
      microsecondsPerFrame(frames, [&] { sink = rpc::decodeCallReply(line).isError; }));
  row("floor: QJsonDocument::fromJson of the same bytes",
      microsecondsPerFrame(frames, [&] { sink = QJsonDocument::fromJson(line).isObject(); }));
}

// The change log of a save of the GetEmpresa record with its minimum value changed.
ChangeLog saveOfEmpresa() {
  const RecordSet loaded = empresa();
  Row changed = loaded.rows.at(0);
  changed[3] = 200.0;
  return {loaded.fields, {{ChangeKind::Modified, loaded.rows.at(0), changed}}};
}

// The save's request line as the host makes it: the client data set's change log written
// straight as JSON text, the call's arguments written once, the line around them.
QByteArray saveRequest(const ChangeLog& log) {
  json::Writer delta(1024);
  writeChangeLog(delta, log);
  const JsonText arguments =
      rpc::writeArguments({QVariant::fromValue(JsonText::fromEncoded(delta.take()))});
  return rpc::encodeCall(6, QStringLiteral("SetParamEmpresa"), arguments);
}

void decodeRequests(int frames) {
  const QByteArray get = rpc::encodeRequest(2, "GetEmpresa", {"01"}).chopped(1);
  std::printf("decode the GetEmpresa request on the server (%lld bytes):\n",
              static_cast<long long>(get.size()));
  row("ours: decodeRequest",
      microsecondsPerFrame(frames, [&] { sink = rpc::decodeRequest(get).params.size(); }));
  row("floor: QJsonDocument::fromJson of the same bytes",
      microsecondsPerFrame(frames, [&] { sink = QJsonDocument::fromJson(get).isObject(); }));

  const ChangeLog log = saveOfEmpresa();
  const QByteArray set = saveRequest(log).chopped(1);
  std::printf("decode the SetParamEmpresa request on the server (%lld bytes):\n",
              static_cast<long long>(set.size()));
  row("ours: decodeRequest + readParamEmpresaDelta", microsecondsPerFrame(frames, [&] {
        const rpc::Request request = rpc::decodeRequest(set);
        sink = appserver::rdm::readParamEmpresaDelta(request.params.at(0)).size();
      }));
  row("ours: decodeRequest alone",
      microsecondsPerFrame(frames, [&] { sink = rpc::decodeRequest(set).params.size(); }));
  row("floor: QJsonDocument::fromJson of the same bytes",
      microsecondsPerFrame(frames, [&] { sink = QJsonDocument::fromJson(set).isObject(); }));
}

void encodeSave(int frames) {
  const ChangeLog log = saveOfEmpresa();
  const QByteArray line = saveRequest(log);
  std::printf("encode the SetParamEmpresa request on the host (%lld bytes):\n",
              static_cast<long long>(line.size()));
  row("ours: writeChangeLog + writeArguments + encodeCall",
      microsecondsPerFrame(frames, [&] { sink = saveRequest(log).size(); }));
  const QJsonObject document = QJsonDocument::fromJson(line.chopped(1)).object();
  row("floor: QJsonDocument::toJson of the request already built",
      microsecondsPerFrame(
          frames, [&] { sink = QJsonDocument(document).toJson(QJsonDocument::Compact).size(); }));
  std::printf("encode the SetParamEmpresa reply on the server:\n");
  row("ours: writeServerResult(success) + encodeAnswer", microsecondsPerFrame(frames, [&] {
        sink = rpc::encodeAnswer(answerOf(writeServerResult(ServerResult::success({})))).size();
      }));
  decodeReply("SetParamEmpresa",
              rpc::encodeAnswer(answerOf(writeServerResult(ServerResult::success({})))), false,
              frames);
}

// Returns the number that follows `name`. The fallback applies when the option is absent or is the
// last argument; text that is not a number gives 0, which the caller then clamps.
int intOption(const QStringList& args, const QString& name, int fallback) {
  const qsizetype at = args.indexOf(name);
  return at >= 0 && at + 1 < args.size() ? args.at(at + 1).toInt() : fallback;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const int frames = std::max(1, intOption(args, "--frames", 20000));
  const int rows = std::max(0, intOption(args, "--rows", 20));
  std::printf("wire codec, microseconds of CPU per frame (median of 7 runs of %d frames)\n",
              frames);
  const RecordSet company = empresa();
  const RecordSet list = tiposForn(rows);
  encodeReplies("GetEmpresa", company, frames);
  encodeReplies(qPrintable(QStringLiteral("GetTipoForn (%1 rows)").arg(rows)), list, frames);
  decodeRequests(frames);
  encodeSave(frames);
  decodeReply("GetEmpresa", serverReply(company), true, frames);
  return 0;
}
