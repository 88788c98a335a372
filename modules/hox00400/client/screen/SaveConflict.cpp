// A save that the server refused: when another user has stored the company's record since it
// was loaded here, the user reads what the other user changed and chooses between loading
// the record as it is now and keeping the changes pending.

#include <exception>

#include "hox00400/client/screen/Cli_Hox00400.h"
#include "vcl/Dialogs.h"

namespace {

enum class ValueKind { Text, Flag, Method };

// A stored column of the parameter record, named on the screen by the caption of `label`.
struct StoredColumn {
  QString name;
  TControl* label;
  ValueKind kind;
};

QString ValueOf(const TClientDataSet& record, const QString& column) {
  return record.IsEmpty() ? QString() : record.FieldByName(column)->AsString();
}

}  // namespace

void TfrmParametroGestao::ResolveRefusedSave() {
  const std::exception_ptr refusal = std::current_exception();
  const QString company = cdsParamEmpresaCDEMPRESA->AsString();

  // The refusal carries only a message: the record read again tells whether another user
  // stored it meanwhile, and what changed. It is also what Sim then shows.
  TClientDataSet stored(nullptr);
  TClientDataSet loaded(nullptr);
  try {
    stored.SetData(CallServer(QStringLiteral("GetEmpresa"), {company}, TResend::rsRead));
    loaded.SetData(loadedParamEmpresa_);
  } catch (...) {
    std::rethrow_exception(refusal);  // the user reads why the save failed
  }

  const QList<StoredColumn> columns = {
      {QStringLiteral("CDPICTBEM"), lblMascClassBem, ValueKind::Text},
      {QStringLiteral("VRMINDEPBEM"), lblValorMinDepre, ValueKind::Text},
      {QStringLiteral("IDTPCALCDEPREC"), gpbCalcDepre, ValueKind::Method},
      {QStringLiteral("NRDIAAQUIBEM"), lblNRDIAAQUIBEM, ValueKind::Text},
      {QStringLiteral("IDUSAPTRBAIX"), dbcUtilizaPtrBaix, ValueKind::Flag},
      {QStringLiteral("IDAGRUPAITEM"), dbcAgrupaItem, ValueKind::Flag},
      {QStringLiteral("IDAGRUPCONTATIV"), chkContabeis, ValueKind::Flag},
      {QStringLiteral("CDTIPOFORN"), lblCodTipoforn, ValueKind::Text},
  };
  const auto shown = [this](const QString& value, ValueKind kind) {
    if (value.isEmpty()) return QStringLiteral("(vazio)");
    if (kind == ValueKind::Flag && value == QLatin1String("S")) return QStringLiteral("Sim");
    if (kind == ValueKind::Flag && value == QLatin1String("N")) return QStringLiteral("Não");
    TRadioButton* radio = kind == ValueKind::Method ? MethodRadio(value) : nullptr;
    return radio ? radio->Caption().simplified() : value;
  };

  QStringList changedByOther;
  bool sameAsPending = !stored.IsEmpty();
  for (const StoredColumn& column : columns) {
    const QString before = ValueOf(loaded, column.name);
    const QString now = ValueOf(stored, column.name);
    if (now != cdsParamEmpresa->FieldByName(column.name)->AsString()) sameAsPending = false;
    if (now != before)
      changedByOther.append(
          QStringLiteral("%1: %2 → %3")
              .arg(column.label->Caption(), shown(before, column.kind), shown(now, column.kind)));
  }
  const bool storedMeanwhile = !changedByOther.isEmpty() || stored.IsEmpty() != loaded.IsEmpty();
  if (!storedMeanwhile) std::rethrow_exception(refusal);  // refused for another reason

  if (sameAsPending) {
    // These very changes are what is stored: an earlier save reached the server although its
    // answer was lost.
    ChangesStored();
    return;
  }

  const QString question = changedByOther.isEmpty()
                               ? msgPadrao->Msg(QStringLiteral("alterado_outro")).arg(company)
                               : msgPadrao->Msg(QStringLiteral("campos_alterados")) +
                                     QLatin1Char('\n') + changedByOther.join(QLatin1Char('\n')) +
                                     QStringLiteral("\n\n") +
                                     msgPadrao->Msg(QStringLiteral("alterado_outro")).arg(company);
  if (MessageDlg(question, mtConfirmation, TMsgDlgButtons(mbYes) | mbNo, 0) != mrYes) Abort();
  // Loading the company replaces the pending changes with the record as it is stored now.
  panEmpresaExit(panEmpresa);
}
