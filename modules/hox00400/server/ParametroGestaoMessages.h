#pragma once
// The texts with which the remote data module refuses a request; the user reads them.

#include <QString>

namespace appserver::rdm::messages {

// A code as quoted in a message: codes are short, and a long text sent as a code is cut so
// that the refusal stays readable.
inline QString quotedCode(const QString& code) {
  // A text of up to ten characters is shown whole; one of eleven becomes its first ten and three
  // dots. Company codes have at most two characters and supplier type codes three, so a stored
  // code is not cut.
  constexpr int kShownLength = 10;
  return code.size() <= kShownLength ? code : code.left(kShownLength) + QStringLiteral("...");
}

inline QString companyChangedByOtherUser(const QString& cdEmpresa) {
  return QStringLiteral(
             "O registro de parâmetros da empresa %1 foi alterado por outro "
             "usuário. Carregue a empresa novamente.")
      .arg(quotedCode(cdEmpresa));
}
inline QString companyInsertedByOtherUser(const QString& cdEmpresa) {
  return QStringLiteral(
             "A empresa %1 já possui registro de parâmetros, gravado por outro "
             "usuário. Carregue a empresa novamente.")
      .arg(quotedCode(cdEmpresa));
}
inline QString companyCodeChanged() {
  return QStringLiteral("O código da empresa não pode ser alterado.");
}
inline QString companyCodeMissing() {
  return QStringLiteral("Informe o código da empresa.");
}
inline QString companyNotFound(const QString& cdEmpresa) {
  return QStringLiteral("A empresa %1 não está cadastrada.").arg(quotedCode(cdEmpresa));
}
inline QString flagNotYesNo(const QString& fieldCaption) {
  return QStringLiteral("O campo \"%1\" deve conter S ou N.").arg(fieldCaption);
}
inline QString methodInvalid() {
  return QStringLiteral("O campo \"Cálculo da Depreciação\" deve conter um método de 1 a 4.");
}
inline QString dayOutOfRange() {
  return QStringLiteral(
      "O campo \"Dia de aquisição\" deve estar entre 01 e 31 no método 3 "
      "de cálculo da depreciação.");
}
inline QString dayNotEmpty() {
  return QStringLiteral(
      "O campo \"Dia de aquisição\" deve ficar vazio nos métodos 1, 2 e 4 "
      "de cálculo da depreciação.");
}
inline QString maskInvalid() {
  return QStringLiteral(
      "O campo \"Máscara - Classificação do Bem\" aceita apenas os "
      "caracteres a, 9 e ponto, com até 20 caracteres.");
}
// The three mask rules of the parameter screen, with the screen's own texts.
inline QString maskBeginsWithDot() {
  return QStringLiteral("O primeiro nível não pode começar com ponto.");
}
inline QString maskDoubleDot() {
  return QStringLiteral("Não podem existir dois pontos seguidos(..)  na máscara.");
}
inline QString maskEndsWithDot() {
  return QStringLiteral("O último nível deve possuir apenas a máscara numérica. 9.");
}
inline QString minimumNegative() {
  return QStringLiteral("O campo \"Valor Mínimo para Depreciação\" não pode ser negativo.");
}
inline QString joinedNameChanged(const QString& fieldLabel) {
  return QStringLiteral(
             "O campo \"%1\" não é gravado nos parâmetros da empresa e não pode ser "
             "alterado.")
      .arg(fieldLabel);
}
inline QString recordDeleteRefused() {
  return QStringLiteral("O registro de parâmetros de uma empresa não pode ser excluído.");
}
inline QString maskInUse() {
  return QStringLiteral(
      "O campo \"Máscara - Classificação do Bem\" não pode ser alterado: a "
      "máscara já está em uso nas classificações de bens da empresa.");
}
inline QString supplierTypeNotFound(const QString& cdTipoForn) {
  return QStringLiteral("O tipo de fornecedor %1 não está cadastrado.").arg(quotedCode(cdTipoForn));
}
inline QString databaseWriteError() {
  return QStringLiteral("Erro ao gravar no banco de dados.");
}
// A save whose COMMIT failed and of which the server could not find out whether it was
// stored.
inline QString saveOutcomeUnknown() {
  return QStringLiteral("Não foi possível confirmar se a gravação foi concluída; verifique os dados.");
}
inline QString databaseReadError() {
  return QStringLiteral("Erro ao ler o banco de dados.");
}

}  // namespace appserver::rdm::messages
