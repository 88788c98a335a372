#pragma once
// The statements of the screen's server part, written once: the server runs them, and the
// load benchmark's floor runs the same text straight on the database. Placeholders are "?".
// The tables themselves are made by the server part's schema steps.

namespace hox00400::sql {

// GetEmpresa: the company's parameter record, its eleven columns in the record set's order.
inline constexpr char kSelectParamEmpresa[] =
    "SELECT P.CDEMPRESA, P.CDTIPOFORN, P.CDPICTBEM, P.VRMINDEPBEM, P.IDTPCALCDEPREC,"
    " P.NRDIAAQUIBEM, E.NMEMPRESA, T.NMTIPOFORN, P.IDAGRUPCONTATIV, P.IDUSAPTRBAIX,"
    " P.IDAGRUPAITEM"
    " FROM PARAMEMPRESA P"
    " JOIN EMPRESA E ON E.CDEMPRESA = P.CDEMPRESA"
    " LEFT JOIN TIPOFORN T ON T.CDTIPOFORN = P.CDTIPOFORN"
    " WHERE P.CDEMPRESA = ?";

// GetMaskJaCad: the classifications coded with the mask stored in the company's record.
inline constexpr char kCountMaskJaCad[] =
    "SELECT COUNT(*) FROM CLASSIFBEM C"
    " JOIN PARAMEMPRESA P ON P.CDEMPRESA = C.CDEMPRESA AND P.CDPICTBEM = C.CDPICTBEM"
    " WHERE C.CDEMPRESA = ?";
// The classifications of a company coded with a given mask.
inline constexpr char kCountWithMask[] =
    "SELECT COUNT(*) FROM CLASSIFBEM WHERE CDEMPRESA = ? AND CDPICTBEM = ?";

// GetTipoForn: every supplier type in code order, or one.
inline constexpr char kSelectAllTipoForn[] =
    "SELECT CDTIPOFORN, NMTIPOFORN FROM TIPOFORN ORDER BY CDTIPOFORN";
inline constexpr char kSelectOneTipoForn[] =
    "SELECT CDTIPOFORN, NMTIPOFORN FROM TIPOFORN WHERE CDTIPOFORN = ?";

// The references that a saved record must keep.
inline constexpr char kCompanyExists[] = "SELECT 1 FROM EMPRESA WHERE CDEMPRESA = ?";
inline constexpr char kTipoFornExists[] = "SELECT 1 FROM TIPOFORN WHERE CDTIPOFORN = ?";
// Whether the company has its parameter record (a refused insert says so).
inline constexpr char kParamEmpresaExists[] = "SELECT 1 FROM PARAMEMPRESA WHERE CDEMPRESA = ?";

// SetParamEmpresa: a new record, its nine stored columns.
inline constexpr char kInsertParamEmpresa[] =
    "INSERT INTO PARAMEMPRESA (CDEMPRESA, CDTIPOFORN, CDPICTBEM, VRMINDEPBEM, IDTPCALCDEPREC,"
    " NRDIAAQUIBEM, IDAGRUPCONTATIV, IDUSAPTRBAIX, IDAGRUPAITEM)"
    " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
// SetParamEmpresa: the new values of the eight stored columns after the key, then the nine
// values the client loaded. The null-safe comparison of every stored column makes the update
// touch the row only while nobody else has changed it, also when two servers write to the
// same PostgreSQL database at once.
inline constexpr char kUpdateParamEmpresa[] =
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

// The history of a save: the head, then one row of values per changed column, joined by ", ".
// A row is (company, moment, sequence, user, verified, peer address, column, value before,
// value after).
inline constexpr char kHistoryTable[] = "PARAMEMPRESAHIST";
inline constexpr char kInsertHistoryHead[] =
    "INSERT INTO PARAMEMPRESAHIST (CDEMPRESA, DTALTERACAO, NRSEQUENCIA, NMUSUARIO, IDVERIFICADO,"
    " DSENDERECO, NMCAMPO, DSVALORANTERIOR, DSVALORNOVO) VALUES ";
inline constexpr char kInsertHistoryRow[] = "(?, ?, ?, ?, ?, ?, ?, ?, ?)";

// GetHistorico: a page of a company's history, newest first, is the head, one of the
// conditions (or none for the newest rows), then the order; %1 is the number of rows. Within
// a moment the rows come by NRSEQUENCIA, which tells them apart.
inline constexpr char kSelectHistoryHead[] =
    "SELECT DTALTERACAO, NMUSUARIO, IDVERIFICADO, DSENDERECO, NMCAMPO, DSVALORANTERIOR,"
    " DSVALORNOVO, NRSEQUENCIA FROM PARAMEMPRESAHIST WHERE CDEMPRESA = ?";
// The rows older than a moment.
inline constexpr char kHistoryBeforeMoment[] = " AND DTALTERACAO < ?";
// The rows after one row, given by its moment (twice) and sequence, in the page's order.
inline constexpr char kHistoryAfterRow[] =
    " AND (DTALTERACAO < ? OR (DTALTERACAO = ? AND NRSEQUENCIA < ?))";
inline constexpr char kHistoryPageOrder[] =
    " ORDER BY DTALTERACAO DESC, NRSEQUENCIA DESC LIMIT %1";

}  // namespace hox00400::sql
