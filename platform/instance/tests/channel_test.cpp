#include "platform/instance/channel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocalSocket>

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
  // The channel still serves the next start.
  ASSERT_TRUE(InstanceChannel::Send("ChannelTest2", {"raise"}));
  EXPECT_EQ(Receive(second), QStringList{"raise"});
}

}  // namespace orv
