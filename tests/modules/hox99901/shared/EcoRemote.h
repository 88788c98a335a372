#pragma once
// The fixture module's server object and its one method, by the names that its window calls
// and its server part offers.

namespace hox99901::remote {

inline constexpr char kServerName[] = "HOX99901.rdmEco";
inline constexpr char kGravaEco[] = "GravaEco";
// The most characters that GravaEco stores.
inline constexpr int kMaxEcoLength = 200;

}  // namespace hox99901::remote
