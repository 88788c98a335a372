#include "db/Rows.h"

namespace hoxdb {

Rows::~Rows() {
  if (!statement_) return;  // moved from
  statement_->query.finish();
  statement_->inUse = false;
}

}  // namespace hoxdb
