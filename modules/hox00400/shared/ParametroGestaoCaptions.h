#pragma once
// The words of the parameter screen that other windows repeat: the label of each stored field
// and the captions of the depreciation methods, written once. The screen's layout shows them;
// the history window and the question after a refused save name fields and methods with them.

#include <QString>
#include <QStringView>
#include <array>

namespace hox00400 {

// The labels of the stored fields, as the screen shows them.
inline constexpr QStringView kLabelMascaraClassBem = u"Máscara - Classificação do Bem";
inline constexpr QStringView kLabelValorMinDepre = u"Valor Mínimo para Depreciação";
inline constexpr QStringView kLabelCalcDepre = u"Cálculo da Depreciação";
inline constexpr QStringView kLabelDiaAquisicao =
    u"Até o dia X, deprecia no mesmo mês da aquisição";
inline constexpr QStringView kLabelUtilizaPtrBaix =
    u"Reutilizar código de Patrimônio de Ativos já baixados";
inline constexpr QStringView kLabelAgrupaItem = u"Agrupar a quantidade de itens em um único bem";
inline constexpr QStringView kLabelContabeis =
    u"Consolida valores das depreciações por Filial no Fechamento Contábil";
inline constexpr QStringView kLabelTipoForn = u"Tipo de Fornecedor de Seguradora";

// The radio captions of the depreciation methods "1" to "4", double spaces included.
inline constexpr std::array<QStringView, 4> kMethodCaptions = {
    u"Deprecia  integral no mesmo mês de aquisição",
    u"Deprecia  proporcional no mesmo mês de aquisição",
    u"Avalia o dia da aquisição para determinar o mês de início da depreciação",
    u"Deprecia integral no mês seguinte a aquisição",
};

// How a stored value reads for a user: as stored, a number, a flag ("S"/"N") or a method code.
enum class ParamValueKind { Text, Number, Flag, Method };

struct ParamFieldCaption {
  QStringView column;  // the stored column
  QStringView label;
  ParamValueKind kind;
};

// The stored fields that a user can change, in the order the screen shows them.
inline constexpr std::array<ParamFieldCaption, 8> kParamFieldCaptions = {{
    {u"CDPICTBEM", kLabelMascaraClassBem, ParamValueKind::Text},
    {u"VRMINDEPBEM", kLabelValorMinDepre, ParamValueKind::Number},
    {u"IDTPCALCDEPREC", kLabelCalcDepre, ParamValueKind::Method},
    {u"NRDIAAQUIBEM", kLabelDiaAquisicao, ParamValueKind::Text},
    {u"IDUSAPTRBAIX", kLabelUtilizaPtrBaix, ParamValueKind::Flag},
    {u"IDAGRUPAITEM", kLabelAgrupaItem, ParamValueKind::Flag},
    {u"IDAGRUPCONTATIV", kLabelContabeis, ParamValueKind::Flag},
    {u"CDTIPOFORN", kLabelTipoForn, ParamValueKind::Text},
}};

// The caption entry of a stored column, or nullptr.
inline const ParamFieldCaption* FindParamFieldCaption(QStringView column) {
  for (const ParamFieldCaption& field : kParamFieldCaptions)
    if (field.column == column) return &field;
  return nullptr;
}

// The radio caption of a method code; empty for a code that is no method.
inline QString MethodCaption(QStringView code) {
  if (code.size() != 1 || code[0] < u'1' || code[0] > u'4') return QString();
  return kMethodCaptions[code[0].unicode() - u'1'].toString();
}

}  // namespace hox00400
