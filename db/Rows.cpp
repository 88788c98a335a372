#include "db/Rows.h"

namespace hoxdb {

Rows::~Rows() {
  if (!statement_) return;  // moved from
  statement_->engine->finish();
  statement_->inUse = false;
}

}  // namespace hoxdb
