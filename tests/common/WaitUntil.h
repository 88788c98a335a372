#pragma once
// A bounded wait for a condition while the event loop runs.

#include <QTest>
#include <functional>

// Runs the event loop until `condition` holds, for at most `timeoutMs`.
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
  for (int waited = 0; waited < timeoutMs; waited += 5) {
    if (condition()) return true;
    QTest::qWait(5);
  }
  return condition();
}
