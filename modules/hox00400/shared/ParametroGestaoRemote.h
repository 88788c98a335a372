#pragma once
// The server object of the screen and its remote methods, by the names that the client calls
// and the server's method table offers.

namespace hox00400::remote {

inline constexpr char kServerName[] = "HOX00400.rdmParametroGestao";

inline constexpr char kGetEmpresa[] = "GetEmpresa";
inline constexpr char kGetMaskJaCad[] = "GetMaskJaCad";
inline constexpr char kGetTipoForn[] = "GetTipoForn";
inline constexpr char kSetParamEmpresa[] = "SetParamEmpresa";
inline constexpr char kGetHistorico[] = "GetHistorico";

// The most rows that one GetHistorico answers.
inline constexpr int kHistoryPageSize = 1000;

}  // namespace hox00400::remote
