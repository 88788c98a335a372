// The one path of every call to the application server's remote data module: the method by
// name with its arguments as they are at the moment of the call, the result through the
// result check, and the data packet it yields.

#include "Cli_Hox00400.h"
#include "Consiste.h"
#include "Halvorn.h"

QVariant TfrmParametroGestao::CallServer(const QString& method, const QVariantList& arguments) {
  const QVariant result = netParametroGestao->AppServer().Call(method, arguments);
  return Consiste::CheckResultServ(result, true, 0);
}

void TfrmParametroGestao::LoadFromServer(TClientDataSet* target, const QString& method,
                                         const QVariantList& arguments) {
  target->SetData(CallServer(method, arguments));
}

void TfrmParametroGestao::SaveToServer() {
  // The answer's packet is not used: passing the check is what counts.
  CallServer(QStringLiteral("SetParamEmpresa"), {cdsParamEmpresa->GetDelta()});
  Halvorn::AtualizaLocalCache(QVariantList{QStringLiteral("PARAMEMPRESA")});
}
