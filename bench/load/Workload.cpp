#include "Workload.h"

namespace bench {

const char* methodName(Method method) {
  switch (method) {
    case Method::Get:
      return "get";
    case Method::Set:
      return "set";
    case Method::Mix:
      return "mix";
    case Method::History:
      return "history";
  }
  return "?";
}

Call callOf(Method method, long index) {
  switch (method) {
    case Method::Get:
      return Call::Read;
    case Method::Set:
      return Call::Save;
    case Method::Mix:
      return index % 10 == 3 || index % 10 == 7 ? Call::Save : Call::Read;
    case Method::History:
      return Call::History;
  }
  return Call::Read;
}

const char* mixDescription() {
  return "mix = 80 % GetEmpresa, 20 % SetParamEmpresa (calls 3 and 7 of every 10 are saves)";
}

std::string loadCompany(int client) {
  static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // Client 40 gives 40 / 36 = 1 and 40 % 36 = 4, hence "M4"; client 179, the last below
  // kMaxClients, gives "PZ".
  return {char('L' + client / 36), digits[client % 36]};
}

const char* resetLoadCompaniesSql() {
  return "UPDATE PARAMEMPRESA SET VRMINDEPBEM = 1 WHERE CDEMPRESA IN"
         " (SELECT CDEMPRESA FROM EMPRESA WHERE NMEMPRESA LIKE 'Empresa de carga%')";
}

std::string createLoadCompanySql(int client) {
  const std::string code = loadCompany(client);
  return "INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('" + code + "', 'Empresa de carga " +
         code +
         "') ON CONFLICT DO NOTHING;"
         " INSERT INTO PARAMEMPRESA (CDEMPRESA, CDTIPOFORN, CDPICTBEM, VRMINDEPBEM,"
         " IDTPCALCDEPREC, NRDIAAQUIBEM, IDAGRUPCONTATIV, IDUSAPTRBAIX, IDAGRUPAITEM) VALUES ('" +
         code + "', '001', 'a.999', 1, '1', '', 'N', 'N', 'N') ON CONFLICT DO NOTHING";
}

std::string createLoadHistorySql(int client) {
  // Row i of the company belongs to save i / 2, whose moment is a microsecond after the one
  // before; the two rows of a save differ in their sequence and column, as the server numbers
  // them. A company that has its rows already gets none.
  const std::string code = loadCompany(client);
  return "INSERT INTO PARAMEMPRESAHIST (CDEMPRESA, DTALTERACAO, NRSEQUENCIA, NMUSUARIO,"
         " IDVERIFICADO, DSENDERECO, NMCAMPO, DSVALORANTERIOR, DSVALORNOVO)"
         " WITH RECURSIVE N(I) AS (SELECT 0 UNION ALL SELECT I + 1 FROM N WHERE I < " +
         std::to_string(kLoadHistoryRows - 1) + ") SELECT '" + code +
         "', '2026-06-01T12:00:00.' || SUBSTR(CAST(1000000 + I / 2 AS TEXT), 2, 6) || 'Z',"
         " 20 - I % 2, 'carga', 'N', '127.0.0.1:50000',"
         " CASE WHEN I % 2 = 0 THEN 'VRMINDEPBEM' ELSE 'NRDIAAQUIBEM' END,"
         " CAST(I AS TEXT), CAST(I + 1 AS TEXT) FROM N"
         " WHERE (SELECT COUNT(*) FROM PARAMEMPRESAHIST WHERE CDEMPRESA = '" +
         code + "') < " + std::to_string(kLoadHistoryRows);
}

}  // namespace bench
