#pragma once
// The entry every fuzz target defines: libFuzzer calls it with each input it makes up; the
// replay driver (builds without libFuzzer) with each file of the seed corpus. A target
// returns 0 and aborts (a failed check, a sanitizer report) on a fault.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// A property every input must keep; breaking it is a fault libFuzzer reports with its input.
#define HOX_FUZZ_CHECK(condition)                                                  \
  do {                                                                             \
    if (!(condition)) {                                                            \
      std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #condition, __FILE__, \
                   __LINE__);                                                      \
      std::abort();                                                                \
    }                                                                              \
  } while (false)
