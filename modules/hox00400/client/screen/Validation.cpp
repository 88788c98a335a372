// The checks that Confirm runs before the record is posted, and the key filters of the
// screen's edits.

#include "hal/Consiste.h"
#include "hox00400/client/screen/Cli_Hox00400.h"
#include "hox00400/shared/ParametroGestaoRemote.h"

namespace {
const QChar kBackspace(8);

bool IsDigit(QChar key) {
  return key >= QLatin1Char('0') && key <= QLatin1Char('9');
}
}  // namespace

void TfrmParametroGestao::Reject(const QString& key, TWinControl* control) {
  if (control) control->SetFocus();
  Consiste::MensErro(msgPadrao->Msg(key), true);
  Abort();  // not reached: MensErro has aborted already
}

void TfrmParametroGestao::vd_cdpictbem() {
  const QString mask = dbeCDPICTBEM->Text();
  // The first level may not begin with ".", and no two "." may stand together.
  QString rest = mask;
  int pass = 0;
  while (rest.contains(QLatin1Char('.'))) {
    ++pass;
    const qsizetype position = rest.indexOf(QLatin1Char('.')) + 1;
    if (pass == 1 && position == 1) Reject(QStringLiteral("begin_ponto"), dbeCDPICTBEM);
    rest = rest.mid(position);
    if (position == 1) Reject(QStringLiteral("dois_pontos"), dbeCDPICTBEM);
  }
  // The last level may not be empty.
  if (!mask.isEmpty() && mask.endsWith(QLatin1Char('.')))
    Reject(QStringLiteral("end_nove"), dbeCDPICTBEM);
}

void TfrmParametroGestao::vd_NrDiaAquiBem() {
  // The day is examined only while its edit is enabled, i.e. for the day-threshold method.
  if (!dbeNRDIAAQUIBEM->Enabled()) return;
  dbeNRDIAAQUIBEM->SetText(Consiste::Ajusta(dbeNRDIAAQUIBEM->Text(), 2));
  const QString day = dbeNRDIAAQUIBEM->Text();
  if (day < QLatin1String("01") || day > QLatin1String("31"))
    Reject(QStringLiteral("NRDIAAQUIBEM_INVALIDO"), dbeNRDIAAQUIBEM);
}

void TfrmParametroGestao::vd_cdtipoforn() {
  if (dbeTipoFornec->Text().isEmpty()) return;
  dbeTipoFornec->SetText(Consiste::Ajusta(dbeTipoFornec->Text(), 3));
  LoadFromServer(cdsTipoForn, QString::fromLatin1(hox00400::remote::kGetTipoForn),
                 {dbeTipoFornec->Text(), QString()});
  if (cdsTipoForn->IsEmpty()) {
    edtNMRAZSOCFORN->SetText(QString());
    Reject(QStringLiteral("CDTIPOFORN_N_CAD"), nullptr);
  }
  edtNMRAZSOCFORN->SetText(cdsTipoFornNMTIPOFORN->AsString());
}

void TfrmParametroGestao::dbeTipoFornecExit(TObject* /*Sender*/) {
  vd_cdtipoforn();
}

void TfrmParametroGestao::dbeCDPICTBEMKeyPress(TObject* /*Sender*/, QChar& Key) {
  if (Key == QLatin1Char('A')) Key = QLatin1Char('a');
  if (Key != QLatin1Char('.') && Key != QLatin1Char('9') && Key != QLatin1Char('a') &&
      Key != kBackspace)
    Key = QChar(0);
}

void TfrmParametroGestao::dbeNRDIAAQUIBEMKeyPress(TObject* /*Sender*/, QChar& Key) {
  if (!IsDigit(Key) && Key != kBackspace) Key = QChar(0);
}

void TfrmParametroGestao::dbeTipoFornecKeyPress(TObject* /*Sender*/, QChar& Key) {
  if (!IsDigit(Key) && Key != kBackspace) Key = QChar(0);
}

void TfrmParametroGestao::dbeVRMINDEPBEMKeyPress(TObject* /*Sender*/, QChar& Key) {
  if (!IsDigit(Key) && Key != kBackspace && Key != QLatin1Char('.') && Key != QLatin1Char(','))
    Key = QChar(0);
}
