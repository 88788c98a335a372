#pragma once
// One accepted client on a worker thread, over plain TCP or TLS (decrypted in memory). It
// serves the client's requests one at a time, the other connections of its worker taking
// their turns in between, and reads ahead no further than one chunk beyond what it has
// served. The replies to requests that came together go out together, as the socket takes
// them.
// While the server's buffers are full, it reads no more of a line already begun. It closes
// the connection on an oversize line, on a line not completed in time, after no complete
// request for the idle time, when the client leaves too many replies unread (for itself, or
// for a server over its buffer budget), and once the client has ended its side of the stream
// and every request received before that has been answered. When a login is required, it
// closes a connection not logged in within the login time. A login waits for the time its
// login service schedules and is checked on that service's threads; nothing more is served
// meanwhile.

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <memory>

#include "appserver/net/BufferBudget.h"
#include "appserver/net/Dispatcher.h"
#include "appserver/net/RpcServer.h"
#include "appserver/net/TurnQueue.h"
#include "wire/Rpc.h"

class QSocketNotifier;

namespace appserver {

class LoginMailbox;
class TlsSession;

// The client at the other end.
struct ConnectionPeer {
  QHostAddress address;
  quint16 port = 0;
};
// The peer of a connected TCP socket; a null address when it cannot be read.
ConnectionPeer socketPeer(int fd);

class Connection : public QObject {
  Q_OBJECT

 public:
  // Takes over the accepted descriptor (and closes it in the end); check isValid().
  Connection(qintptr descriptor, int id, const ServerRegistry& registry,
             const RpcServerOptions& options, BufferBudget& budget, TurnQueue& turns,
             QObject* parent);
  ~Connection() override;
  bool isValid() const { return fd_ >= 0; }
  // Drops the connection at once (server stop).
  void abort();
  // Serves the next request read and not yet served (the turn queue calls this).
  void serveTurn();

 signals:
  void finished();

 private:
  friend class LoginMailbox;

  enum class State {
    Serving,   // reading and answering requests
    Closing,   // answering no more; sending the replies already made
    Draining,  // our side shut; reading (and dropping) until the client ends its side
    Finished,  // descriptor closed
  };

  // The connection's timers, each a timer id only: an idle connection keeps little.
  void timerEvent(QTimerEvent* event) override;
  void onReadable();
  // Decrypts what TLS received into the line input; false when the connection has ended.
  bool takeTlsInput(QByteArrayView received);
  // Replies and errors for the client, encrypted first when the connection speaks TLS.
  void queueOutput(QByteArray bytes);
  void onWritable();
  void takeInput(QByteArrayView chunk);
  std::optional<QByteArray> takeLine();
  void handleLine(const QByteArray& line);
  void startLogin(Dispatcher::PendingLogin login);
  // Asks the schedule when the pending login may be checked and starts its wait; false when
  // the schedule turns it away.
  bool scheduleLogin();
  void checkLogin();
  void onLoginDecided(LoginOutcome outcome);
  void onLoginTimeUp();
  void flushOutput();
  bool withinLimits();
  void updateNotifiers();
  void closeGracefully(const QString& reason);
  void shutDownOurSide();
  void finish(const QString& reason);
  // The session's one line at info: who, from where, how long, how many calls, how it ended.
  void logSessionEnd(const QString& reason) const;
  qsizetype pendingOutput() const { return output_.size() - outputSent_; }

  const RpcServerOptions& options_;
  int id_;
  int fd_ = -1;
  QString peer_;
  wire::rpc::LineFramer framer_;
  std::optional<QByteArray> nextLine_;  // the next complete line to serve, taken out ahead
  std::unique_ptr<Dispatcher> dispatcher_;
  BudgetShare budgetShare_;
  TurnQueue& turns_;
  QByteArray output_;
  qsizetype outputSent_ = 0;  // bytes at the front of output_ already sent
  QSocketNotifier* readNotifier_ = nullptr;
  QSocketNotifier* writeNotifier_ = nullptr;
  QBasicTimer idleTimer_;
  QBasicTimer frameTimer_;
  QBasicTimer budgetTimer_;  // a connection waiting for the buffer budget looks again
  QBasicTimer graceTimer_;
  QBasicTimer handshakeTimer_;
  std::unique_ptr<TlsSession> tls_;                // set: the connection speaks TLS
  QBasicTimer loginTimer_;                         // the time to log in, when a login is required
  QBasicTimer loginWaitTimer_;                     // a login's scheduled wait
  std::optional<Dispatcher::PendingLogin> login_;  // a login waiting or being checked
  std::shared_ptr<LoginMailbox> loginMailbox_;     // brings its outcome to this thread
  bool loginTimeUp_ = false;  // closes unless the login pending now is accepted
  bool scheduleLoginAgain_ = false;  // the wait timer schedules the pending login anew
  static constexpr int kLoginAgainMs = 50;
  QElapsedTimer age_;
  QString closeReason_;  // why the server began to close, for the session's line
  State state_ = State::Serving;
  bool inputEnded_ = false;  // the client has ended its side of the stream
  bool drained_ = true;      // every complete line read has been served
  bool queued_ = false;      // waiting in the turn queue
};

}  // namespace appserver
