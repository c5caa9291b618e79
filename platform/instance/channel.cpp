/*
 * Carries string lists between processes over a local socket, each as one length-prefixed frame,
 * with the same layout and limits for requests and answers. On the receiving side a connection
 * goes from OnNewConnection to ReadRequest, which waits for a whole frame and decodes it. It then
 * either closes the connection and reports the request, or parks the socket in waiting_ under an
 * id until Answer takes it out. Send and Request are the blocking sender's side and use a socket
 * of their own.
 */
#include "platform/instance/channel.h"

#include <QDataStream>
#include <QtEndian>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include "platform/instance/instance.h"

namespace orv {

namespace {
// A request on the wire: its byte count (32 bits), then a QStringList.
QByteArray Pack(const QStringList& request) {
  QByteArray body;
  QDataStream out(&body, QIODevice::WriteOnly);
  // The version is pinned because DecodeRequest reads this layout by hand. The list {"ab"} gives a
  // 12-byte body (count 1, length 4, two 16-bit units) and so a 16-byte frame.
  out.setVersion(QDataStream::Qt_6_0);
  out << request;
  QByteArray frame;
  QDataStream head(&frame, QIODevice::WriteOnly);
  head << static_cast<quint32>(body.size());
  return frame + body;
}
}  // namespace

InstanceChannel::InstanceChannel(QObject* parent) : QObject(parent), server_(new QLocalServer(this)) {
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, &InstanceChannel::OnNewConnection);
}

InstanceChannel::~InstanceChannel() { Close(); }

std::string InstanceChannel::SocketPath(const std::string& program) {
  // The lock file's name rules, with the socket's own ending.
  std::string lock = NamedLock::LockPath(program);
  // Cuts the five characters of ".lock".
  return lock.substr(0, lock.size() - 5) + ".socket";
}

bool InstanceChannel::Listen(const std::string& program) {
  Close();
  QString path = QString::fromStdString(SocketPath(program));
  // A socket file left behind would make listen fail because the address is in use.
  QLocalServer::removeServer(path);
  return server_->listen(path);
}

void InstanceChannel::Close() {
  // Stops new connections only: sockets already taken by OnNewConnection stay open, and their ids
  // can still be answered.
  if (server_->isListening()) server_->close();
}

bool InstanceChannel::IsListening() const { return server_->isListening(); }

void InstanceChannel::OnNewConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadRequest(socket); });
    ReadRequest(socket);  // what arrived with the connection
  }
}

void InstanceChannel::ReadRequest(QLocalSocket* socket) {
  // Only peeked: an incomplete frame stays in the socket, and the next readyRead starts again from
  // its length.
  QByteArray data = socket->peek(socket->bytesAvailable());
  if (data.size() < 4) return;
  quint32 size = 0;
  QDataStream head(data);
  head >> size;
  // Checked before 4 + size is formed below, so that the 32-bit sum cannot wrap.
  if (size > static_cast<quint32>(kMaxRequestBytes)) {
    socket->abort();
    return;
  }
  if (static_cast<quint32>(data.size()) < 4 + size) return;  // the rest is still on its way
  socket->read(4);
  QByteArray body = socket->read(size);
  QStringList request;
  const bool decoded = DecodeRequest(body, request);
  if (!answering_ || !decoded) {
    // A sender that used Request sees the connection end without an answer here and gets false.
    socket->disconnectFromServer();
    if (decoded) emit requestReceived(request);
    return;
  }
  // One request per connection: what else comes on it is not read.
  disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
  const quint64 id = ++nextId_;
  // Stored before the signal goes out, since a slot may call Answer from within it. The QPointer
  // turns null when the socket is deleted after a disconnect.
  waiting_.insert(id, QPointer<QLocalSocket>(socket));
  emit answerRequested(id, request);
}

void InstanceChannel::Answer(quint64 id, const QStringList& answer) {
  // Taking the entry out makes a second answer to the same id find a null pointer and do nothing.
  QPointer<QLocalSocket> socket = waiting_.take(id);
  if (!socket || socket->state() != QLocalSocket::ConnectedState) return;
  socket->write(Pack(answer));
  socket->flush();
  socket->disconnectFromServer();  // after what is still to be written
}

// After false, request may still hold the words read before the damage; both callers here ignore
// it then.
bool InstanceChannel::DecodeRequest(const QByteArray& body, QStringList& request) {
  request.clear();
  const auto* bytes = reinterpret_cast<const uchar*>(body.constData());
  const qsizetype size = body.size();
  qsizetype at = 0;
  auto take32 = [&](quint32& value) {
    if (size - at < 4) return false;
    value = qFromBigEndian<quint32>(bytes + at);
    at += 4;
    return true;
  };
  quint32 count = 0;
  // Each word takes at least its four-byte length.
  if (!take32(count) || count > static_cast<quint32>(kMaxRequestWords) || count > (size - at) / 4) return false;
  for (quint32 i = 0; i < count; ++i) {
    quint32 length = 0;
    if (!take32(length)) return false;
    if (length == 0xFFFFFFFFu) {  // a null string
      request.append(QString());
      continue;
    }
    // The length is in bytes: it must be even for 16-bit units, and at most 8192 for 4096 of them.
    if ((length & 1) || length > 2u * kMaxWordUnits || length > static_cast<quint64>(size - at)) return false;
    QString word(static_cast<qsizetype>(length / 2), Qt::Uninitialized);
    for (qsizetype unit = 0; unit < word.size(); ++unit)
      word[unit] = QChar(qFromBigEndian<quint16>(bytes + at + 2 * unit));
    at += length;
    request.append(word);
  }
  return at == size;
}

bool InstanceChannel::FitsRequest(const QStringList& request) {
  if (request.size() > kMaxRequestWords) return false;
  for (const QString& word : request)
    if (word.size() > kMaxWordUnits) return false;
  // The word limits alone are not enough: eight words of 4096 units make 4 + 8 * 8196 = 65572
  // bytes, over the 65536 allowed. The frame's own length field does not count.
  return Pack(request).size() - 4 <= kMaxRequestBytes;
}

bool InstanceChannel::Send(const std::string& program, const QStringList& request, int timeoutMs) {
  if (!FitsRequest(request)) return false;
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(SocketPath(program)));
  if (!socket.waitForConnected(timeoutMs)) return false;
  const QByteArray frame = Pack(request);
  socket.write(frame);
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  socket.disconnectFromServer();
  return true;
}

bool InstanceChannel::Request(const std::string& program, const QStringList& request, QStringList* answer,
                              int connectTimeoutMs, int answerTimeoutMs) {
  // Emptied first, so that a false return never leaves an earlier answer in place.
  if (answer) answer->clear();
  if (!FitsRequest(request)) return false;
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(SocketPath(program)));
  if (!socket.waitForConnected(connectTimeoutMs)) return false;
  socket.write(Pack(request));
  if (!socket.waitForBytesWritten(connectTimeoutMs)) return false;
  QByteArray data;
  for (;;) {
    data += socket.readAll();
    if (data.size() >= 4) {
      QDataStream head(data);
      quint32 size = 0;
      head >> size;
      if (size > static_cast<quint32>(kMaxRequestBytes)) return false;
      if (static_cast<quint32>(data.size()) >= 4 + size) {
        QStringList words;
        if (!DecodeRequest(data.mid(4, size), words)) return false;
        if (answer) *answer = words;
        return true;
      }
    }
    // Asked only after the buffer was read and tried, so an answer followed at once by the close
    // is still returned.
    if (socket.state() != QLocalSocket::ConnectedState) return false;
    // A failed wait ends the call only when nothing is buffered; otherwise the next round reads
    // what came.
    if (!socket.waitForReadyRead(answerTimeoutMs) && socket.bytesAvailable() == 0) return false;
  }
}

}  // namespace orv
