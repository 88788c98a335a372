#pragma once
// The system calls under a socket transport, straight on the native descriptor where Qt's
// socket would abandon a connect on a timed-out wait or copy the bytes through its buffers:
// a connect polled in slices, a zero-timeout look for the server's close, one poll and one
// read for reply bytes, a send handed to the kernel. Also the wait hook, which every wait
// calls between its slices.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHostAddress>

#include "wire/Rpc.h"

// The longest a wait goes without calling the wait hook, in ms.
inline constexpr int kSocketSliceMs = 50;

// The time left of `deadline`, at most one slice.
int SliceOf(const QDeadlineTimer& deadline);

// Calls the wait hook that SetSocketWaitHook installed, if any.
void CallWaitHook();

// Connects a non-blocking socket to `address`, calling the wait hook between slices. Returns
// the connected descriptor, or -1 with `error` set to the errno of the failure (ETIMEDOUT
// when the deadline passed).
int ConnectDescriptor(const QHostAddress& address, quint16 port, const QDeadlineTimer& deadline,
                      int* error);

// True when the peer has closed the stream (its end has arrived) or reset it. Reads nothing.
bool PeerClosed(int fd);

// What one wait for bytes brought.
enum class Received { Bytes, Nothing, Closed };

// Waits up to `ms` for bytes on `fd` and hands what arrived to `framer`: one poll and one read.
Received ReceiveInto(int fd, wire::rpc::LineFramer& framer, int ms);

// Hands `frame` to the kernel without waiting: the bytes it took (0 when it took none for
// now), or -1 when the stream is broken.
qint64 SendNow(int fd, const QByteArray& frame);
