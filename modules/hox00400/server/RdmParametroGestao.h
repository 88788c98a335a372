#pragma once
// The remote data module "HOX00400.rdmParametroGestao": the company parameters of the asset
// management screen. Methods (positional arguments; each answers an encoded
// wire::ServerResult):
//   GetEmpresa(cdEmpresa)            the company's parameter record, or no row
//   GetMaskJaCad(cdEmpresa)          CONTADOR: classifications coded with the stored mask
//   GetTipoForn(cdTipoForn, selector) all supplier types with "T", else the one code
//   SetParamEmpresa(delta)           applies a change log of the parameter record and
//                                    writes its history
//   GetHistorico(cdEmpresa[, before]) the company's history, newest first, a page at a time
// No method changes or deletes the history.
// A refusal carries a Portuguese message; a failure of the database is logged and refused
// with a generic message (a lost connection is logged once by the database layer). Reads are
// retried once after the connection was lost and opened again. Wrong arguments throw
// wire::RpcFault(kInvalidParams).

#include "appserver/net/RemoteDataModule.h"
#include "db/ConnectionProvider.h"

namespace appserver::rdm {

inline const QString kParametroGestaoServerName = QStringLiteral("HOX00400.rdmParametroGestao");

class RdmParametroGestao : public RemoteDataModule {
 public:
  // Works on `connection`, the calling thread's.
  explicit RdmParametroGestao(hoxdb::Connection& connection);

  wire::JsonText call(const QString& method, const QJsonArray& params) override;
  void attachSession(const SessionIdentity& identity) override { session_ = &identity; }

 private:
  wire::JsonText getEmpresa(const QJsonArray& params);
  wire::JsonText getMaskJaCad(const QJsonArray& params);
  wire::JsonText getTipoForn(const QJsonArray& params);
  wire::JsonText setParamEmpresa(const QJsonArray& params);
  wire::JsonText getHistorico(const QJsonArray& params);

  hoxdb::Connection& connection_;
  const SessionIdentity* session_;  // the connection's; an anonymous one until attached
};

// The factory the RPC server calls on a worker thread: the module uses that thread's
// connection, which the worker hooks of parametroGestaoWorkerHooks() open and close.
RemoteDataModuleFactory parametroGestaoFactory(hoxdb::ConnectionProvider& connections);
WorkerHooks parametroGestaoWorkerHooks(hoxdb::ConnectionProvider& connections);

}  // namespace appserver::rdm
