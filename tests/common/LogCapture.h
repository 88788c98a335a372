#pragma once
// Collects the messages logged while it lives (on any thread), for tests that check what the
// operator's log says and how often.

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class LogCapture {
 public:
  LogCapture() {
    instance() = this;
    previous_ = qInstallMessageHandler(&LogCapture::handle);
  }
  ~LogCapture() {
    qInstallMessageHandler(previous_);
    instance() = nullptr;
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // How many messages so far contain `text`.
  int count(const QString& text) const {
    QMutexLocker lock(&mutex_);
    int found = 0;
    for (const QString& message : messages_) found += message.contains(text) ? 1 : 0;
    return found;
  }
  QString all() const {
    QMutexLocker lock(&mutex_);
    return messages_.join(QLatin1Char('\n'));
  }

 private:
  static LogCapture*& instance() {
    static LogCapture* current = nullptr;
    return current;
  }
  static void handle(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (LogCapture* capture = instance()) {
      QMutexLocker lock(&capture->mutex_);
      capture->messages_.append(message);
    }
  }

  QtMessageHandler previous_ = nullptr;
  mutable QMutex mutex_;
  QStringList messages_;
};
