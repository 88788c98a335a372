// A save that the server refused. A rule's refusal shows its message; when another user has
// stored the company's record since it was loaded here (alone, or besides the rule), the user
// reads what the other user changed and chooses between loading the record as it is now and
// keeping the changes pending.

#include <exception>

#include "hox00400/client/screen/Cli_Hox00400.h"
#include "hal/Consiste.h"
#include "hox00400/shared/ParametroGestaoCaptions.h"
#include "hox00400/shared/ParametroGestaoRemote.h"
#include "vcl/Dialogs.h"
#include "vcl/Forms.h"

namespace {

using hox00400::ParamValueKind;

QString ValueOf(const TClientDataSet& record, const QString& column) {
  return record.IsEmpty() ? QString() : record.FieldByName(column)->AsString();
}

}  // namespace

void TfrmParametroGestao::ResolveRefusedSave() {
  const std::exception_ptr refusal = std::current_exception();
  wire::RefusalKind kind = wire::RefusalKind::Unstated;
  bool conflict = false;
  try {
    std::rethrow_exception(refusal);
  } catch (const Consiste::EResultRefused& refused) {
    kind = refused.Kind();
    conflict = kind == wire::RefusalKind::Conflict || refused.ConflictToo();
    // A rule's message is the answer; another user's change, when there is one too, follows
    // it.
    if (kind == wire::RefusalKind::Rule && conflict) Application->HandleException(refused);
  }
  if (!conflict) std::rethrow_exception(refusal);
  const QString company = cdsParamEmpresaCDEMPRESA->AsString();

  // The refusal carries only a message: the record read again tells whether another user
  // stored it meanwhile, and what changed. It is also what Sim then shows.
  TClientDataSet stored(nullptr);
  TClientDataSet loaded(nullptr);
  try {
    stored.SetData(
        CallServer(QString::fromLatin1(hox00400::remote::kGetEmpresa), {company}, TResend::rsRead));
    loaded.SetData(loadedParamEmpresa_);
  } catch (...) {
    std::rethrow_exception(refusal);  // the user reads why the save failed
  }

  const auto shown = [this](const QString& value, ParamValueKind kind) {
    if (value.isEmpty()) return msgPadrao->Msg(QStringLiteral("vazio"));
    if (kind == ParamValueKind::Flag && value == QLatin1String("S"))
      return msgPadrao->Msg(QStringLiteral("sim"));
    if (kind == ParamValueKind::Flag && value == QLatin1String("N"))
      return msgPadrao->Msg(QStringLiteral("nao"));
    const QString method =
        kind == ParamValueKind::Method ? hox00400::MethodCaption(value) : QString();
    return method.isEmpty() ? value : method.simplified();
  };

  QStringList changedByOther;
  bool sameAsPending = !stored.IsEmpty();
  for (const hox00400::ParamFieldCaption& field : hox00400::kParamFieldCaptions) {
    const QString column = field.column.toString();
    const QString before = ValueOf(loaded, column);
    const QString now = ValueOf(stored, column);
    if (now != cdsParamEmpresa->FieldByName(column)->AsString()) sameAsPending = false;
    if (now != before)
      changedByOther.append(
          QStringLiteral("%1: %2 → %3")
              .arg(field.label.toString(), shown(before, field.kind), shown(now, field.kind)));
  }
  const bool storedMeanwhile = !changedByOther.isEmpty() || stored.IsEmpty() != loaded.IsEmpty();
  if (!storedMeanwhile) {
    // The record is back as it was loaded (the other user undid the change): the rule's
    // message has been read, the conflict's is the answer.
    if (kind == wire::RefusalKind::Rule) Abort();
    std::rethrow_exception(refusal);
  }

  if (sameAsPending && kind == wire::RefusalKind::Conflict) {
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
  ++reloadsAfterRefusal_;
  panEmpresaExit(panEmpresa);
}
