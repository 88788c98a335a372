#pragma once
// The statements that the server runs for the measured calls, the very texts of the server
// part, so that the floor runs them straight on the database with nothing of ours in between.
// Placeholders are "?"; PostgreSQL's "$1".. are made from them.
//
//   GetEmpresa       kSelectParamEmpresa
//   SetParamEmpresa  (one modified row, mask unchanged) in one transaction: kUpdateUnchanged
//                    (the foreign keys check the company and the supplier type), and where
//                    the schema keeps a history, insertHistory() with one row (the one changed
//                    column)
//   GetHistorico     historyPageSql(): the newest page of the company's history

#include <string>

#include "hox00400/shared/ParamEmpresaColumns.h"
#include "hox00400/shared/ParametroGestaoRemote.h"
#include "hox00400/shared/ParametroGestaoSql.h"

namespace bench::sql {

using hox00400::sql::kSelectParamEmpresa;
inline constexpr int kSelectParamEmpresaColumns = appserver::rdm::kParamEmpresaColumnCount;

// The new values of the eight stored columns after the key, then the nine loaded values.
inline constexpr const char* kUpdateUnchanged = hox00400::sql::kUpdateParamEmpresa;

// The history of changes, when the schema has it; a row is (company, moment, sequence, user,
// verified, peer address, column, value before, value after).
using hox00400::sql::kHistoryTable;
// The insert of one history row, as the server writes it for a save that changes one column.
inline const char* insertHistory() {
  static const std::string text =
      std::string(hox00400::sql::kInsertHistoryHead) + hox00400::sql::kInsertHistoryRow;
  return text.c_str();
}
inline constexpr char kHistoryColumn[] = "VRMINDEPBEM";

// The newest page of a company's history as the server asks for it: one row more than a page,
// which tells the server whether the page ends inside a moment. Its columns are all text.
inline constexpr int kHistoryColumns = 8;
inline const char* historyPageSql() {
  static const std::string text = [] {
    std::string statement =
        std::string(hox00400::sql::kSelectHistoryHead) + hox00400::sql::kHistoryPageOrder;
    statement.replace(statement.find("%1"), 2,
                      std::to_string(hox00400::remote::kHistoryPageSize + 1));
    return statement;
  }();
  return text.c_str();
}
inline constexpr char kHistorySequence[] = "7";
inline constexpr char kHistoryPeer[] = "127.0.0.1:50000";

// The moment of a change as the history stores it: ISO 8601 UTC with microseconds.
std::string historyMoment();

// The values of a load company's record, key first, as createLoadCompanySql stores them; the
// minimum value (index 3) is the one each save moves.
inline constexpr int kMinimumIndex = 3;
inline constexpr const char* kLoadRecordText[] = {nullptr, "001", "a.999", nullptr, "1",
                                                  "",      "N",   "N",     "N"};

// "?" numbered as "$1", "$2", ... (the statements hold no quoted "?").
inline std::string numberedPlaceholders(const char* statement) {
  std::string out;
  int number = 0;
  for (const char* c = statement; *c; ++c)
    if (*c == '?')
      out += "$" + std::to_string(++number);
    else
      out += *c;
  return out;
}

}  // namespace bench::sql
