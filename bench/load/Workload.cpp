/*
 * Turns a client number and a call index into the steps of a load run: whether the call saves or
 * reads, and which company it works on. It also builds the SQL that creates those companies and
 * puts them back to their starting value. Nothing here keeps state, so equal arguments give equal
 * answers.
 */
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
  }
  return "?";
}

bool isSave(Method method, long index) {
  switch (method) {
    case Method::Get:
      return false;
    case Method::Set:
      return true;
    case Method::Mix:
      return index % 10 == 3 || index % 10 == 7;
  }
  return false;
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

}  // namespace bench
