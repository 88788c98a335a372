// The line framer under any byte stream cut at any points: lines come out without "\n" and
// never longer than the limit, what is buffered stays bounded, and an overflow is for good.

#include "FuzzTarget.h"
#include "wire/Rpc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first byte picks the limit, the second how the rest is cut into reads.
  const qsizetype limit = 1 + data[0] % 64;
  const qsizetype step = 1 + data[1] % 17;
  wire::rpc::LineFramer framer(limit);
  const char* bytes = reinterpret_cast<const char*>(data + 2);
  const qsizetype length = qsizetype(size - 2);
  for (qsizetype at = 0; at < length; at += step) {
    framer.append(QByteArrayView(bytes + at, std::min(step, length - at)));
    while (std::optional<QByteArray> line = framer.nextLine()) {
      HOX_FUZZ_CHECK(!line->contains('\n'));
      const qsizetype counted = line->endsWith('\r') ? line->size() - 1 : line->size();
      HOX_FUZZ_CHECK(counted <= limit);
    }
    HOX_FUZZ_CHECK(framer.bufferedSize() <= limit + 1 + step);
    if (framer.overflowed()) {
      framer.append("\n{}\n");
      HOX_FUZZ_CHECK(!framer.nextLine());
      return 0;
    }
  }
  return 0;
}
