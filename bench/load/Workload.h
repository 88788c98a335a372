#pragma once
// What a client calls: GetEmpresa alone, SetParamEmpresa alone, a mix of both in a fixed
// order, or GetHistorico alone (the newest page of the company's history). Every client works
// on a company of its own, whose minimum depreciation value it moves between 1 and 2 with each
// save (each save's original values are the stored ones).

#include <string>

namespace bench {

enum class Method { Get, Set, Mix, History };

const char* methodName(Method method);  // "get", "set", "mix", "history"

// What one call is: GetEmpresa, SetParamEmpresa or GetHistorico.
enum class Call { Read, Save, History };

// Call `index` of a client: always a save for Set, a history page for History, and for Mix a
// save at calls 3 and 7 of every 10, a read otherwise.
Call callOf(Method method, long index);

// The proportions of the mix, for the output.
const char* mixDescription();

// The load companies: codes L0..LZ, M0..MZ, ... (two characters, as the column holds).
std::string loadCompany(int client);
inline constexpr int kMaxClients = 180;

// Every load company back to the value that the first save starts from.
const char* resetLoadCompaniesSql();
// Creates the company and its parameter record (no-op when they exist); the literal is our
// own two-character code.
std::string createLoadCompanySql(int client);

// The history rows that each load company is given before the history is read: more than a
// page, two rows (two changed columns) per save.
inline constexpr int kLoadHistoryRows = 1200;
// Gives the company kLoadHistoryRows rows of history when it has fewer (SQL that SQLite and
// PostgreSQL both take; the literal is our own two-character code).
std::string createLoadHistorySql(int client);

}  // namespace bench
