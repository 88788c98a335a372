// The one path of every call to the application server's remote data module: the method by
// name with its arguments as they are at the moment of the call, the result through the
// result check, and the data packet it yields.

#include "hal/Consiste.h"
#include "hal/Halvorn.h"
#include "hox00400/client/screen/Cli_Hox00400.h"
#include "hox00400/shared/ParametroGestaoRemote.h"
#include "vcl/Forms.h"

QVariant TfrmParametroGestao::CallServer(const QString& method, const QVariantList& arguments,
                                         TResend resend) {
  // The user waits for every call, the quick ones too: the cursor says so.
  const THourGlass busy;
  const QVariant result = netParametroGestao->AppServer().Call(method, arguments, resend);
  return Consiste::CheckResultServ(result, true, 0);
}

void TfrmParametroGestao::LoadFromServer(TClientDataSet* target, const QString& method,
                                         const QVariantList& arguments) {
  // Every load only reads: it may be sent again when its connection breaks.
  target->SetData(CallServer(method, arguments, TResend::rsRead));
}

void TfrmParametroGestao::SaveToServer() {
  // The answer's packet is not used: passing the check is what counts. A save is sent again
  // only when it cannot have reached the server.
  CallServer(QString::fromLatin1(hox00400::remote::kSetParamEmpresa), {cdsParamEmpresa->GetDelta()},
             TResend::rsUnsent);
}

QString TfrmParametroGestao::RefreshLocalCache() {
  try {
    Halvorn::AtualizaLocalCache(QVariantList{QStringLiteral("PARAMEMPRESA")});
  } catch (const EAbort&) {
    return QString();  // the host has told the user already
  } catch (const Exception& error) {
    return error.Message();
  } catch (const std::exception& error) {
    return QString::fromLocal8Bit(error.what());
  }
  return QString();
}
