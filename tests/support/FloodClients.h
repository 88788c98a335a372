#pragma once
// Raw loopback clients that load a server the way abusive or broken clients do, each group
// from one thread with non-blocking sockets, so that hundreds of connections cost the test
// one thread. Every loop is bounded in time and stops by itself.

#include <QByteArray>
#include <atomic>
#include <functional>
#include <thread>

namespace hoxtest {

// A blocking socket connected to 127.0.0.1:port, or -1; a `receiveBuffer` above 0 is set as
// its receive buffer size before it connects.
int connectLoopback(quint16 port, int receiveBuffer = 0);

// Connections that flood a server until the object is destroyed: `readers` keep eight
// requests in flight and send a new one for each reply they read; `nonReaders` send requests
// without pause and never read, and connect again when the server drops them.
class Flood {
 public:
  Flood(quint16 port, int readers, int nonReaders, QByteArray openLine, QByteArray requestLine);
  ~Flood();
  Flood(const Flood&) = delete;
  Flood& operator=(const Flood&) = delete;

  qint64 repliesRead() const { return replies_.load(); }
  // Connections that the server dropped (and the flood made again).
  qint64 drops() const { return drops_.load(); }

 private:
  void run();

  const quint16 port_;
  const int readers_;
  const int nonReaders_;
  const QByteArray openLine_;
  const QByteArray requestLine_;
  std::atomic<bool> stop_{false};
  std::atomic<qint64> replies_{0};
  std::atomic<qint64> drops_{0};
  std::thread thread_;
};

struct PartialLines {
  int closedByServer = 0;  // connections the server closed before all their bytes were sent
  int sentInFull = 0;      // connections that sent every byte and are still open
  qint64 bytesSent = 0;
};

// Opens `connections` sockets and sends `bytesEach` bytes of a line that never ends on each,
// all at once; returns when every socket has sent them or has been closed, or after
// `timeoutMs`. `sample` runs every few milliseconds meanwhile. The sockets are closed on
// return.
PartialLines sendPartialLines(quint16 port, int connections, qint64 bytesEach,
                              const std::function<void()>& sample, int timeoutMs);

}  // namespace hoxtest
