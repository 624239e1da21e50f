/*
 * Tests the channel that make_channel returns as a Sender and Receiver pair. Values come out in
 * the order they were sent, even across threads, and try_receive returns at once when nothing is
 * queued. Once every Sender is gone, the receiver still drains what was sent and then gets
 * nullopt. Once the Receiver is gone, send returns false.
 */
#include "worker/channel.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace db_client {
namespace {

TEST(Channel, DeliversInOrderAcrossThreads) {
  auto [tx, rx] = make_channel<int>();
  // The lambda holds the only Sender, so the channel closes once the thread is done with its
  // callable.
  std::thread producer([tx = std::move(tx)] {
    for (int i = 0; i < 10000; ++i) ASSERT_TRUE(tx.send(i));
  });
  for (int i = 0; i < 10000; ++i) EXPECT_EQ(rx.receive(), i);
  producer.join();
  // The only sender is gone: the drained channel ends instead of blocking.
  EXPECT_EQ(rx.receive(), std::nullopt);
}

TEST(Channel, TryReceiveNeverBlocks) {
  auto [tx, rx] = make_channel<std::string>();
  EXPECT_EQ(rx.try_receive(), std::nullopt);
  tx.send("a");
  tx.send("b");
  EXPECT_EQ(rx.try_receive(), "a");
  EXPECT_EQ(rx.try_receive(), "b");
  EXPECT_EQ(rx.try_receive(), std::nullopt);
}

TEST(Channel, ClosesWhenTheLastSenderGoesAndKeepsWhatWasSent) {
  auto [tx, rx] = make_channel<int>();
  {
    Sender<int> copy = tx;
    copy.send(1);
    tx = Sender<int>();  // first sender gone; the copy still keeps it open
    EXPECT_EQ(rx.try_receive(), 1);
    copy.send(2);
  }
  EXPECT_EQ(rx.receive(), 2);
  EXPECT_EQ(rx.receive(), std::nullopt);
}

TEST(Channel, SendFailsOnceTheReceiverIsGone) {
  auto [tx, rx] = make_channel<int>();
  EXPECT_TRUE(tx.send(1));
  { Receiver<int> gone = std::move(rx); }
  EXPECT_FALSE(tx.send(2));
  EXPECT_FALSE(Sender<int>().send(3));
}

TEST(Channel, ReceiveWakesWhenClosedWhileWaiting) {
  auto [tx, rx] = make_channel<int>();
  // mutable lets the lambda reset its captured Sender, which drops the last one while the main
  // thread is blocked in receive.
  std::thread closer([tx = std::move(tx)]() mutable {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    tx = Sender<int>();
  });
  EXPECT_EQ(rx.receive(), std::nullopt);
  closer.join();
}

}  // namespace
}  // namespace db_client
