#include "appserver/net/BufferBudget.h"

#include <algorithm>

namespace appserver {

namespace {

// Requests and replies of this protocol are a few KiB; a client below this is never the
// problem.
constexpr qint64 kMinimumFairShare = 64 * 1024;

}  // namespace

BufferBudget::BufferBudget(qint64 limit, int maxConnections)
    : limit_(limit), fairShare_(std::max(kMinimumFairShare, limit / std::max(1, maxConnections))) {}

}  // namespace appserver
