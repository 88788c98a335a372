#pragma once
// A pass over JSON text that the document parser has already accepted, for what that parser
// does not give: it refuses an escaped lone surrogate ("\ud800" without its pair), which has
// no UTF-8 form, and a raw control character inside a string, which JSON forbids (Qt's parser
// lets both through); it checks that the text is UTF-8, so that no other pass is needed for
// that; and it finds the raw text of top-level members as they were sent, so that a number
// can be copied digit for digit.

#include <QByteArrayView>
#include <QLatin1StringView>
#include <initializer_list>
#include <optional>
#include <vector>

#include "wire/WireExport.h"

namespace wire::json {

struct WIRE_EXPORT ScanResult {
  bool hasLoneSurrogate = false;
  bool hasRawControl = false;  // a byte below 0x20 inside a string, not escaped
  bool hasInvalidEscape = false;  // a backslash in a string before none of "\/bfnrtu
  // A byte sequence that is not UTF-8: cut short, overlong, a surrogate, beyond U+10FFFF.
  bool hasInvalidUtf8 = false;
  // The raw text of each requested member of the top-level object (the last one when a name
  // repeats), in the order requested; empty when absent or when the text is not an object.
  std::vector<std::optional<QByteArrayView>> members;
};

WIRE_EXPORT ScanResult scan(QByteArrayView validJson,
                            std::initializer_list<QLatin1StringView> members);

}  // namespace wire::json
