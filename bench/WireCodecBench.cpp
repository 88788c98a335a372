// hox-wire-codec-bench: the CPU cost of encoding and decoding the frames of the parameter
// screen's calls, in microseconds per frame (median of 7 runs of N frames), each next to a
// floor measured in the same run: the document parser's and serialiser's own work on the same
// bytes, and a memcpy of the frame.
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

#include "wire/JsonWriter.h"
#include "wire/Packet.h"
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
  std::printf("  %-66s %8.2f us\n", label, microseconds);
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

// The reply as the server writes it: the record set written straight into the frame.
QByteArray serverReply(const RecordSet& records) {
  return rpc::encodeResult(7, writeServerResult(records));
}

// The same reply built as a document first, then serialised (the document path).
QJsonObject replyDocument(const RecordSet& records) {
  // The id is the same 7 that serverReply() uses, so the two paths build a reply to the same call.
  return {{"jsonrpc", "2.0"},
          {"id", 7},
          {"result", encodeServerResult(ServerResult::success(encodeRecordSet(records)))}};
}

// Prints the cost of the direct writer, then the document path, then the two floors, all for the
// same records.
void encodeReplies(const char* name, const RecordSet& records, int frames) {
  const QByteArray line = serverReply(records);
  std::printf("encode the %s reply (%lld bytes):\n", name, static_cast<long long>(line.size()));
  row("ours: writeServerResult(record set) + encodeResult",
      microsecondsPerFrame(frames, [&] { sink = serverReply(records).size(); }));
  row("document path: reply as QJsonObject (encodeServerResult), toJson",
      microsecondsPerFrame(frames, [&] {
        // The document is built anew for every frame, so this figure includes both building and
        // serialising it.
        sink = QJsonDocument(replyDocument(records)).toJson(QJsonDocument::Compact).size();
      }));
  // Built once outside the timed work, which leaves only the serialiser's cost in the floor below.
  const QJsonObject built = replyDocument(records);
  row("floor: QJsonDocument::toJson of the reply already built", microsecondsPerFrame(frames, [&] {
        sink = QJsonDocument(built).toJson(QJsonDocument::Compact).size();
      }));
  // Allocated once, before timing, so the memcpy floor contains no allocation.
  QByteArray copy(line.size(), Qt::Uninitialized);
  row("floor: memcpy of the reply's bytes", microsecondsPerFrame(frames, [&] {
        std::memcpy(copy.data(), line.constData(), line.size());
        // Reading one copied byte into the volatile sink makes the result of the copy used, so the
        // compiler cannot drop it.
        sink = copy.at(line.size() / 2);
      }));
}

void decodeReplies(const char* name, const RecordSet& records, int frames) {
  // The last byte, which ends the line, is cut off because the decoders take the frame without it.
  const QByteArray line = serverReply(records).chopped(1);
  std::printf("decode the %s reply on the client (%lld bytes):\n", name,
              static_cast<long long>(line.size()));
  row("ours: decodeReply + decodeServerResult + decodeRecordSet", microsecondsPerFrame(frames, [&] {
        // Three stages: the frame becomes a reply, the reply's result object a server result, and
        // that result's packet a record set.
        const rpc::Reply reply = rpc::decodeReply(line);
        sink = decodeRecordSet(decodeServerResult(reply.result.toObject()).packet).rows.size();
      }));
  // Timed by itself so that the difference from the row above shows what the server result and
  // record set stages add.
  row("ours: decodeReply alone",
      microsecondsPerFrame(frames, [&] { sink = rpc::decodeReply(line).isError; }));
  row("floor: QJsonDocument::fromJson of the same bytes",
      microsecondsPerFrame(frames, [&] { sink = QJsonDocument::fromJson(line).isObject(); }));
}

// Measures a small request with one text parameter and then a save request that carries a change
// log, and ends with encoding that same save.
void decodeRequests(int frames) {
  const QByteArray get = rpc::encodeRequest(2, "GetEmpresa", {"01"}).chopped(1);
  std::printf("decode the GetEmpresa request on the server (%lld bytes):\n",
              static_cast<long long>(get.size()));
  row("ours: decodeRequest",
      microsecondsPerFrame(frames, [&] { sink = rpc::decodeRequest(get).params.size(); }));
  row("floor: QJsonDocument::fromJson of the same bytes",
      microsecondsPerFrame(frames, [&] { sink = QJsonDocument::fromJson(get).isObject(); }));

  const RecordSet loaded = empresa();
  // A copy, so that loaded.rows still holds the record as it was before the change.
  Row changed = loaded.rows.at(0);
  changed[3] = 200.0;
  // A single modification that carries the whole row twice, before and after; only VRMINDEPBEM
  // differs, 150 against 200.
  const ChangeLog log{loaded.fields, {{ChangeKind::Modified, loaded.rows.at(0), changed}}};
  const QByteArray set =
      rpc::encodeRequest(6, "SetParamEmpresa", {encodeChangeLog(log)}).chopped(1);
  std::printf("decode the SetParamEmpresa request on the server (%lld bytes):\n",
              static_cast<long long>(set.size()));
  row("ours: decodeRequest + decodeChangeLog", microsecondsPerFrame(frames, [&] {
        const rpc::Request request = rpc::decodeRequest(set);
        // The change log is the request's first and only parameter, as encoded above.
        sink = decodeChangeLog(request.params.at(0).toObject()).changes.size();
      }));
  row("ours: decodeRequest alone",
      microsecondsPerFrame(frames, [&] { sink = rpc::decodeRequest(set).params.size(); }));
  row("floor: QJsonDocument::fromJson of the same bytes",
      microsecondsPerFrame(frames, [&] { sink = QJsonDocument::fromJson(set).isObject(); }));
  std::printf("encode the SetParamEmpresa request on the client:\n");
  // The change log itself exists already; turning it into JSON and framing it are both timed.
  row("ours: encodeChangeLog + encodeRequest", microsecondsPerFrame(frames, [&] {
        sink = rpc::encodeRequest(6, "SetParamEmpresa", {encodeChangeLog(log)}).size();
      }));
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
  // At least one frame, because microsecondsPerFrame() divides by the count.
  const int frames = std::max(1, intOption(args, "--frames", 20000));
  // Zero is allowed and measures a list reply without records; negative values become zero.
  const int rows = std::max(0, intOption(args, "--rows", 20));
  std::printf("wire codec, microseconds of CPU per frame (median of 7 runs of %d frames)\n",
              frames);
  const RecordSet company = empresa();
  const RecordSet list = tiposForn(rows);
  encodeReplies("GetEmpresa", company, frames);
  // The temporary string behind qPrintable lives until this call returns, so the label may be used
  // inside encodeReplies() but not kept.
  encodeReplies(qPrintable(QStringLiteral("GetTipoForn (%1 rows)").arg(rows)), list, frames);
  decodeRequests(frames);
  decodeReplies("GetEmpresa", company, frames);
  return 0;
}
