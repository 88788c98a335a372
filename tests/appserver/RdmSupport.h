#pragma once
// What the module's tests need: the module on an engine's fresh database with demo data,
// calls that decode the server result, and parameter records and deltas built as the
// screen's record set builds them.

#include <QJsonArray>
#include <QJsonObject>

#include "EngineFixture.h"
#include "appserver/net/RemoteDataModule.h"
#include "wire/Packet.h"
#include "wire/ServerResult.h"

namespace hoxtest {

// The eleven columns of the parameter record as the screen declares them.
QList<wire::FieldDef> screenParamEmpresaFields();

// A parameter record in column order; the joined names are null.
wire::Row paramRecord(const QString& cdEmpresa, const QVariant& cdTipoForn, const QVariant& mask,
                      const QVariant& minimum, const QVariant& method, const QVariant& day,
                      const QVariant& contabeis, const QVariant& ptrBaix,
                      const QVariant& agrupaItem);
// A valid new record for company `cdEmpresa` (method 3, day 10).
wire::Row validRecord(const QString& cdEmpresa);

wire::Change inserted(const wire::Row& current);
wire::Change modified(const wire::Row& original, const wire::Row& current);
wire::Change deleted(const wire::Row& original);
QJsonObject deltaPacket(const QList<wire::Change>& changes,
                        const QList<wire::FieldDef>& fields = screenParamEmpresaFields());

// The server object of the parameter screen on `connection`, served from its method table.
std::unique_ptr<appserver::RemoteDataModule> parametroGestaoModule(hoxdb::Connection& connection);

class RdmTest : public EngineTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Calls a method and decodes its result (a fault fails the test).
  wire::ServerResult call(const QString& method, const QJsonArray& params);
  // The record set answered by a Get method.
  wire::RecordSet records(const QString& method, const QJsonArray& params);
  wire::ServerResult save(const QList<wire::Change>& changes) {
    return call("SetParamEmpresa", {deltaPacket(changes)});
  }
  // The company's record as GetEmpresa answers it (one row expected).
  wire::Row loadRecord(const QString& cdEmpresa);
  // The stored columns of the company's record, read directly; empty when none.
  QVariantList storedRow(const QString& cdEmpresa);

  std::unique_ptr<appserver::RemoteDataModule> module_;
};

}  // namespace hoxtest
