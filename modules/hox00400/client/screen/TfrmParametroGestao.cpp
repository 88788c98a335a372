// Construction of the parameter screen: the data components first, since the controls bind
// to them, then the layout.

#include "hox00400/client/screen/Cli_Hox00400.h"

TfrmParametroGestao::TfrmParametroGestao(TComponent* AOwner) : TfrmRotiGeral(AOwner) {
  SetName(QStringLiteral("frmParametroGestao"));
  CreateMessageTable();
  CreateRecordSets();
  CreateCompanyQueries();
  CreateConnection();
  CreateLayout();
}
