// The running program's mailbox, in place of finding its main window by a
// window property: a local socket per program in the user's private runtime
// folder. A second start sends its request there ("raise the window", or a
// file to hand over) and ends; the running program listens while its main
// window exists.
#pragma once
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <string>

class QLocalServer;
class QLocalSocket;

namespace orv {

class InstanceChannel : public QObject {
  Q_OBJECT
 public:
  explicit InstanceChannel(QObject* parent = nullptr);
  ~InstanceChannel() override;

  // The socket that stands for a program's name.
  static std::string SocketPath(const std::string& program);

  // Starts listening under the program's name. The caller holds the
  // program's single-instance lock, so a socket file left by a program that
  // ended without cleaning up is taken over. False when it cannot listen.
  bool Listen(const std::string& program);
  void Close();
  bool IsListening() const;

  // Sends one request (a few words) to the running program; false when no
  // program listens under that name, the request is larger than a receiver
  // takes, or it could not be delivered within the time.
  static bool Send(const std::string& program, const QStringList& request, int timeoutMs = 2000);

  // A program whose senders wait for its answer: every request is then
  // reported through answerRequested with an id, and its sender waits until
  // Answer is called with that id (at once or later) or the program ends.
  void SetAnswering(bool on) { answering_ = on; }
  // Sends the answer to the request's sender and closes its connection; a
  // sender that is gone is skipped.
  void Answer(quint64 id, const QStringList& answer);
  // Sends one request and waits for the answer: connecting is bounded by
  // connectTimeoutMs, the answer by answerTimeoutMs (-1: until the program
  // answers or ends). False when nothing listens, the request could not be
  // delivered, or the connection ended without an answer.
  static bool Request(const std::string& program, const QStringList& request, QStringList* answer,
                      int connectTimeoutMs = 2000, int answerTimeoutMs = -1);

  // Requests longer than this are dropped unread.
  static constexpr int kMaxRequestBytes = 64 * 1024;
  // A request holds at most this many words of at most this many UTF-16
  // units each (a path is the longest word).
  static constexpr int kMaxRequestWords = 64;
  static constexpr int kMaxWordUnits = 4096;

  // Whether a request is within what a receiver takes: its words, their
  // lengths and its size. Send and Request refuse one that is not, so that
  // a sender learns it would have been dropped.
  static bool FitsRequest(const QStringList& request);

  // Reads the body of a request (a QStringList as QDataStream writes it).
  // Every count is checked against the bytes that are there before anything
  // is made of it; false for a body that is damaged, too large or longer
  // than its words.
  static bool DecodeRequest(const QByteArray& body, QStringList& request);

 signals:
  void requestReceived(const QStringList& request);
  void answerRequested(quint64 id, const QStringList& request);

 private:
  void OnNewConnection();
  void ReadRequest(QLocalSocket* socket);
  QLocalServer* server_;
  bool answering_ = false;
  quint64 nextId_ = 0;
  QHash<quint64, QPointer<QLocalSocket>> waiting_;
};

}  // namespace orv
