#pragma once
// The statements that the server runs for the measured calls, copied as text so that the
// floor runs them straight on the database with nothing of ours in between. Placeholders are
// "?"; PostgreSQL's "$1".. are made from them. Keep them in step with the server's queries
// (appserver/rdm) when those change.
//
//   GetEmpresa       kSelectParamEmpresa
//   SetParamEmpresa  (one modified row, mask unchanged) in one transaction: kUpdateUnchanged
//                    (the foreign keys check the company and the supplier type), and where
//                    the schema keeps a history, kInsertHistory with one row (the one changed
//                    column)

#include <string>

namespace bench::sql {

inline constexpr char kSelectParamEmpresa[] =
    "SELECT P.CDEMPRESA, P.CDTIPOFORN, P.CDPICTBEM, P.VRMINDEPBEM, P.IDTPCALCDEPREC,"
    " P.NRDIAAQUIBEM, E.NMEMPRESA, T.NMTIPOFORN, P.IDAGRUPCONTATIV, P.IDUSAPTRBAIX,"
    " P.IDAGRUPAITEM"
    " FROM PARAMEMPRESA P"
    " JOIN EMPRESA E ON E.CDEMPRESA = P.CDEMPRESA"
    " LEFT JOIN TIPOFORN T ON T.CDTIPOFORN = P.CDTIPOFORN"
    " WHERE P.CDEMPRESA = ?";
inline constexpr int kSelectParamEmpresaColumns = 11;

// The new values of the eight stored columns after the key, then the nine loaded values.
inline constexpr char kUpdateUnchanged[] =
    "UPDATE PARAMEMPRESA SET CDTIPOFORN = ?, CDPICTBEM = ?, VRMINDEPBEM = ?,"
    " IDTPCALCDEPREC = ?, NRDIAAQUIBEM = ?, IDAGRUPCONTATIV = ?, IDUSAPTRBAIX = ?,"
    " IDAGRUPAITEM = ?"
    " WHERE CDEMPRESA = ?"
    " AND CDTIPOFORN IS NOT DISTINCT FROM ?"
    " AND CDPICTBEM IS NOT DISTINCT FROM ?"
    " AND VRMINDEPBEM IS NOT DISTINCT FROM ?"
    " AND IDTPCALCDEPREC IS NOT DISTINCT FROM ?"
    " AND NRDIAAQUIBEM IS NOT DISTINCT FROM ?"
    " AND IDAGRUPCONTATIV IS NOT DISTINCT FROM ?"
    " AND IDUSAPTRBAIX IS NOT DISTINCT FROM ?"
    " AND IDAGRUPAITEM IS NOT DISTINCT FROM ?";

// The history of changes, when the schema has it; a row is (company, moment, sequence, user,
// verified, peer address, column, value before, value after).
inline constexpr char kHistoryTable[] = "PARAMEMPRESAHIST";
inline constexpr char kInsertHistory[] =
    "INSERT INTO PARAMEMPRESAHIST (CDEMPRESA, DTALTERACAO, NRSEQUENCIA, NMUSUARIO, IDVERIFICADO,"
    " DSENDERECO, NMCAMPO, DSVALORANTERIOR, DSVALORNOVO) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
inline constexpr char kHistoryColumn[] = "VRMINDEPBEM";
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
