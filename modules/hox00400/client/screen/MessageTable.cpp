// The screen's message table: the texts its handlers look up by key.

#include "hox00400/client/screen/Cli_Hox00400.h"

// Fills msgPadrao with the screen's texts, each entry holding a key, a bar and the text shown to
// the user. The constructor runs it before the other creation steps, and handlers then fetch a
// text with Msg, directly or through Reject. A key is therefore shared with its callers: renaming
// "begin_ponto" here means changing vd_cdpictbem too.
void TfrmParametroGestao::CreateMessageTable() {
  // A %1 stays in the table as written and is filled by the caller: ResolveRefusedSave passes the
  // company code to "alterado_outro" through arg, so dropping the marker would lose the code.
  msgPadrao->SetMessages({
      QStringLiteral("cdempresa_inf|Empresa deve ser informada."),
      QStringLiteral("cdempresa_n_cad|Empresa não cadastrada."),
      QStringLiteral("Carg_Serv|Carregando dados do servidor..."),
      QStringLiteral("CDTIPOFORN_N_CAD|Tipo de fornecedor não cadastrado."),
      QStringLiteral("NRDIAAQUIBEM_INVALIDO|Número do dia inválido. Deve ser entre 01 e 31."),
      QStringLiteral("end_nove|O último nível deve possuir apenas a máscara numérica. 9."),
      QStringLiteral("dois_pontos|Não podem existir dois pontos seguidos(..)  na máscara."),
      QStringLiteral("begin_ponto|O primeiro nível não pode começar com ponto."),
      QStringLiteral("Canc|Cancelar operação?"),
      QStringLiteral("alterado_outro|O registro de parâmetros da empresa %1 foi alterado por "
                     "outro usuário. Deseja carregar os dados atuais? As alterações não gravadas "
                     "serão descartadas."),
      QStringLiteral("campos_alterados|Campos alterados pelo outro usuário (valor carregado "
                     "→ valor gravado agora):"),
      QStringLiteral("cache_n_atualizado|Não foi possível atualizar o cache local: %1"),
      QStringLiteral("somente_consulta|Somente consulta: você não tem permissão para alterar os "
                     "parâmetros desta empresa."),
      QStringLiteral("vazio|(vazio)"),
      QStringLiteral("sim|Sim"),
      QStringLiteral("nao|Não"),
      QStringLiteral("alteracoes_pendentes|Existem alterações não gravadas. Deseja gravá-las "
                     "antes de fechar?"),
  });
}
