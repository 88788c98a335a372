#pragma once
// What a client calls: GetEmpresa alone, SetParamEmpresa alone, or a mix of both in a fixed
// order. Every client works on a company of its own, whose minimum depreciation value it
// moves between 1 and 2 with each save (each save's original values are the stored ones).

#include <string>

namespace bench {

enum class Method { Get, Set, Mix };

const char* methodName(Method method);  // "get", "set", "mix"

// Call `index` of a client is a save (otherwise a read): always for Set, never for Get, and
// calls 3 and 7 of every 10 for Mix.
bool isSave(Method method, long index);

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

}  // namespace bench
