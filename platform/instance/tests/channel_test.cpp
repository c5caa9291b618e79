#include "platform/instance/channel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QThread>
#include <functional>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/instance/instance.h"

namespace orv {

namespace {
// Lets the channel read what was sent (bounded; the sockets are local).
QStringList Receive(InstanceChannel& channel) {
  QStringList got;
  QObject::connect(&channel, &InstanceChannel::requestReceived, [&got](const QStringList& r) { got = r; });
  for (int i = 0; i < 2000 && got.isEmpty(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return got;
}
// Lets events through until the condition holds or ten seconds passed (a
// loaded machine may be slow to run the sender's thread).
void PumpUntil(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
}

// Joins the sender's thread on every way out of a test.
struct Joined {
  std::thread thread;
  ~Joined() {
    if (thread.joinable()) thread.join();
  }
};
}  // namespace

TEST(InstanceChannel, ASecondStartReachesTheRunningProgram) {
  EXPECT_FALSE(InstanceChannel::Send("ChannelTest", {"raise"}, 200));  // nobody listens yet
  InstanceChannel running;
  ASSERT_TRUE(running.Listen("ChannelTest"));
  ASSERT_TRUE(InstanceChannel::Send("ChannelTest", {"-hlf", "/home/u/study file.hlf"}));
  EXPECT_EQ(Receive(running), (QStringList{"-hlf", "/home/u/study file.hlf"}));
  // The socket lives in the private runtime folder, beside the lock files.
  EXPECT_EQ(InstanceChannel::SocketPath("Global\\Orvatell"), RuntimeFolder() + "Global_Orvatell.socket");
}

TEST(InstanceChannel, ASenderWaitsUntilTheRunningProgramAnswers) {
  InstanceChannel running;
  running.SetAnswering(true);
  ASSERT_TRUE(running.Listen("ChannelTest3"));
  std::vector<std::pair<quint64, QStringList>> asked;
  QObject::connect(&running, &InstanceChannel::answerRequested,
                   [&asked](quint64 id, const QStringList& r) { asked.emplace_back(id, r); });
  bool requestReceivedToo = false;
  QObject::connect(&running, &InstanceChannel::requestReceived, [&](const QStringList&) { requestReceivedToo = true; });

  // The sender blocks in its own thread, as a second process would.
  std::atomic<bool> done{false};
  bool ok = false;
  QStringList answer;
  Joined sender{std::thread([&] {
    ok = InstanceChannel::Request("ChannelTest3", {"list", "/w/a.wav;"}, &answer, 5000, 20000);
    done = true;
  })};
  PumpUntil([&] { return !asked.empty(); });
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].second, (QStringList{"list", "/w/a.wav;"}));
  EXPECT_FALSE(requestReceivedToo);
  // The work takes a while: the sender is still waiting.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_FALSE(done.load());
  running.Answer(asked[0].first, {"done"});
  PumpUntil([&] { return done.load(); });
  sender.thread.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(answer, QStringList{"done"});
  running.Answer(asked[0].first, {"again"});  // answered already: nothing happens

  // A program that ends without answering lets the sender go.
  done = false;
  Joined orphan{std::thread([&] {
    ok = InstanceChannel::Request("ChannelTest3", {"x"}, &answer, 5000, 20000);
    done = true;
  })};
  PumpUntil([&] { return asked.size() >= 2; });
  ASSERT_EQ(asked.size(), 2u);
  running.Close();
  for (QLocalSocket* s : running.findChildren<QLocalSocket*>()) s->abort();
  PumpUntil([&] { return done.load(); });
  orphan.thread.join();
  EXPECT_FALSE(ok);
  EXPECT_TRUE(answer.isEmpty());
  EXPECT_FALSE(InstanceChannel::Request("ChannelTest3", {"x"}, &answer, 200, 200));  // nobody listens
}

TEST(InstanceChannel, TakesOverTheSocketOfAProgramThatDiedAndDropsOversizedRequests) {
  {
    InstanceChannel first;
    ASSERT_TRUE(first.Listen("ChannelTest2"));
  }
  InstanceChannel second;
  ASSERT_TRUE(second.Listen("ChannelTest2"));
  ASSERT_TRUE(second.Listen("ChannelTest2"));  // listening again replaces its own socket

  // A request announcing more than the limit is cut off unread.
  QLocalSocket hostile;
  hostile.connectToServer(QString::fromStdString(InstanceChannel::SocketPath("ChannelTest2")));
  ASSERT_TRUE(hostile.waitForConnected(1000));
  QByteArray frame(4, '\0');
  frame[0] = 0x7f;
  hostile.write(frame + QByteArray(16, 'x'));
  hostile.waitForBytesWritten(1000);
  bool got = false;
  QObject::connect(&second, &InstanceChannel::requestReceived, [&got](const QStringList&) { got = true; });
  for (int i = 0; i < 200 && hostile.state() == QLocalSocket::ConnectedState; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (hostile.state() == QLocalSocket::ConnectedState) hostile.waitForDisconnected(5);
  }
  EXPECT_FALSE(got);
  EXPECT_EQ(hostile.state(), QLocalSocket::UnconnectedState);

  // Eight bytes that announce two billion words: dropped, nothing reserved.
  QLocalSocket greedy;
  greedy.connectToServer(QString::fromStdString(InstanceChannel::SocketPath("ChannelTest2")));
  ASSERT_TRUE(greedy.waitForConnected(1000));
  greedy.write(QByteArray("\0\0\0\x04\x7f\xff\xff\xff", 8));
  greedy.waitForBytesWritten(1000);
  for (int i = 0; i < 200 && greedy.state() == QLocalSocket::ConnectedState; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (greedy.state() == QLocalSocket::ConnectedState) greedy.waitForDisconnected(5);
  }
  EXPECT_FALSE(got);
  // The channel still serves the next start.
  ASSERT_TRUE(InstanceChannel::Send("ChannelTest2", {"raise"}));
  EXPECT_EQ(Receive(second), QStringList{"raise"});
}

// What a receiver would drop is refused by the sender, which can then say
// so: it is never reported as sent.
TEST(InstanceChannel, ARequestTheReceiverWouldDropIsNotReportedAsSent) {
  InstanceChannel running;
  running.SetAnswering(true);
  ASSERT_TRUE(running.Listen("ChannelTest4"));
  int asked = 0;
  QObject::connect(&running, &InstanceChannel::answerRequested, [&](quint64 id, const QStringList&) {
    ++asked;
    running.Answer(id, {"done"});
  });
  const QString longWord(InstanceChannel::kMaxWordUnits + 1, QChar('x'));
  QStringList manyWords;
  for (int i = 0; i <= InstanceChannel::kMaxRequestWords; ++i) manyWords << "w";
  QStringList heavy;  // 64 words within their limit, too large together
  for (int i = 0; i < InstanceChannel::kMaxRequestWords; ++i) heavy << QString(InstanceChannel::kMaxWordUnits, 'y');
  for (const QStringList& request : {QStringList{"wavelist", longWord, "0"}, manyWords, heavy}) {
    EXPECT_FALSE(InstanceChannel::FitsRequest(request));
    EXPECT_FALSE(InstanceChannel::Send("ChannelTest4", request, 500));
    QStringList answer{"stale"};
    EXPECT_FALSE(InstanceChannel::Request("ChannelTest4", request, &answer, 500, 500));
    EXPECT_TRUE(answer.isEmpty());
  }
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_EQ(asked, 0);
  // At the limits it goes through.
  QStringList fits{"wavelist", QString(InstanceChannel::kMaxWordUnits, QChar('x')), "0"};
  EXPECT_TRUE(InstanceChannel::FitsRequest(fits));
  std::atomic<bool> sent{false}, finished{false};
  QStringList answer;
  Joined sender{std::thread([&] {
    sent = InstanceChannel::Request("ChannelTest4", fits, &answer, 2000, 10000);
    finished = true;
  })};
  PumpUntil([&] { return finished.load(); });
  sender.thread.join();
  EXPECT_TRUE(sent);
  EXPECT_EQ(answer, QStringList{"done"});
  EXPECT_EQ(asked, 1);
}

TEST(InstanceChannel, RequestBodiesAreCheckedBeforeAnythingIsMadeOfThem) {
  auto body = [](const QStringList& words) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << words;
    return bytes;
  };
  const QByteArray good = body({"-hlf", QString::fromUtf8("/home/u/学習.hlf"), QString()});
  QByteArray oddLength = good;
  oddLength[7] = 7;  // the first word's byte count, low byte
  QByteArray wordTooLong = body({QString(InstanceChannel::kMaxWordUnits + 1, 'x')});
  QStringList many;
  for (int i = 0; i <= InstanceChannel::kMaxRequestWords; ++i) many << "w";
  struct Case {
    const char* what;
    QByteArray bytes;
    bool ok;
  } cases[] = {
      {"good", good, true},
      {"empty list", body({}), true},
      {"nothing", QByteArray(), false},
      {"count beyond the body", QByteArray("\x7f\xff\xff\xff", 4), false},
      {"word beyond the body", good.left(good.size() - 2), false},
      {"odd byte count", oddLength, false},
      {"word too long", wordTooLong, false},
      {"too many words", body(many), false},
      {"bytes behind the words", good + QByteArray(2, '\0'), false},
  };
  for (const Case& c : cases) {
    QStringList request{"left over"};
    EXPECT_EQ(InstanceChannel::DecodeRequest(c.bytes, request), c.ok) << c.what;
    if (c.ok) {
      QDataStream in(c.bytes);
      in.setVersion(QDataStream::Qt_6_0);
      QStringList expected;
      in >> expected;
      EXPECT_EQ(request, expected) << c.what;
      EXPECT_EQ(request.size() > 2 && request[2].isNull(), std::string(c.what) == "good") << c.what;
    }
  }
}

}  // namespace orv
