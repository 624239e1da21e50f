// The ticket discipline of cancel escalation, on a real socket pair: a cut
// lands only on the statement it was meant for, never on a later one.
#include "engines/net_cancel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace db_client {
namespace {

using namespace std::chrono_literals;

class GateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    gate_.attach(fds_[0]);
  }
  void TearDown() override {
    gate_.detach();
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  // A shut-down socket reads end-of-file at once instead of blocking.
  bool cut() {
    char c;
    return ::recv(fds_[0], &c, 1, MSG_DONTWAIT) == 0;
  }

  int fds_[2] = {-1, -1};
  StatementGate gate_;
};

TEST_F(GateTest, FirstCancelAsksTheServerAndASecondOneCuts) {
  const uint64_t ticket = gate_.next_ticket();
  gate_.begin();
  EXPECT_TRUE(gate_.cancel(ticket)) << "the first cancel asks the server";
  gate_.request_done();
  EXPECT_FALSE(cut());
  EXPECT_FALSE(gate_.cancel(ticket)) << "the second one cuts instead";
  EXPECT_TRUE(cut());
  gate_.end();
  EXPECT_TRUE(gate_.last_statement_abandoned());
}

TEST_F(GateTest, CancelOfAnEndedStatementNeverReachesTheNext) {
  const uint64_t first = gate_.next_ticket();
  gate_.begin();
  gate_.end();
  gate_.begin();  // the next statement
  EXPECT_FALSE(gate_.cancel(first));
  gate_.abandon(first);
  EXPECT_FALSE(cut());
  EXPECT_FALSE(gate_.last_statement_abandoned());
  gate_.end();
}

TEST_F(GateTest, AbandonBeforeTheStatementStartsCutsItAsItStarts) {
  const uint64_t ticket = gate_.next_ticket();
  gate_.abandon(ticket);
  EXPECT_FALSE(cut());
  gate_.begin();
  EXPECT_TRUE(cut());
  gate_.end();
  EXPECT_TRUE(gate_.last_statement_abandoned());
}

TEST_F(GateTest, GraceWatchEndsAsSoonAsTheStatementDoes) {
  const uint64_t ticket = gate_.next_ticket();
  gate_.begin();
  std::thread ender([&] {
    std::this_thread::sleep_for(50ms);
    gate_.end();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(gate_.wait_end(ticket, start + kAbandonGrace));
  EXPECT_LT(std::chrono::steady_clock::now() - start, kAbandonGrace);
  ender.join();
  EXPECT_FALSE(gate_.wait_end(gate_.next_ticket(), std::chrono::steady_clock::now() + 10ms))
      << "a statement that has not started has not ended";
}

// The next statement waits for a server request still on its way, so it
// cannot be cancelled by a request meant for the one before it.
TEST_F(GateTest, StatementEndWaitsForTheServerRequestInFlight) {
  const uint64_t ticket = gate_.next_ticket();
  gate_.begin();
  ASSERT_TRUE(gate_.cancel(ticket));
  std::atomic<bool> done{false};
  std::thread request([&] {
    std::this_thread::sleep_for(100ms);
    done = true;
    gate_.request_done();
  });
  gate_.end();
  EXPECT_TRUE(done) << "end() returned before the request was over";
  request.join();
}

TEST_F(GateTest, DetachedGateNeverTouchesTheSocket) {
  const uint64_t ticket = gate_.next_ticket();
  gate_.begin();
  gate_.detach();
  gate_.abandon(ticket);
  EXPECT_FALSE(cut());
  gate_.end();
}

// A request still inside a client library when the program leaves must be
// waited for before the library's exit teardown; one that already finished
// is reaped by the next start.
TEST(CancelThreads, JoinAllWaitsForRequestsStillRunning) {
  CancelThreads threads;
  std::atomic<bool> quick_done{false};
  std::atomic<bool> slow_done{false};
  threads.start("test-cancel", [&] { quick_done = true; });
  while (!quick_done) std::this_thread::yield();
  threads.start("test-cancel", [&] {
    std::this_thread::sleep_for(200ms);
    slow_done = true;
  });
  threads.join_all();
  EXPECT_TRUE(slow_done);
  threads.join_all();  // nothing left: returns at once
}

// A statement running on a socket pair, whose gate escalation holds a share of.
class EscalationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    gate_->attach(fds_[0]);
    ticket_ = gate_->next_ticket();
    gate_->begin();
  }
  void TearDown() override {
    gate_->detach();
    ::close(fds_[0]);
    ::close(fds_[1]);
  }

  std::shared_ptr<StatementGate> gate_ = std::make_shared<StatementGate>();
  int fds_[2] = {-1, -1};
  uint64_t ticket_ = 0;
};

TEST_F(EscalationTest, RunsTheRequestOnTheGivenThreads) {
  CancelThreads threads;
  std::atomic<bool> asked{false};
  escalate_cancel(
      gate_, ticket_, "test-cancel", [&] { asked = true; }, &threads);
  while (!asked) std::this_thread::yield();
  gate_->end();  // the request stops repeating once its statement ended
  threads.join_all();
}

// A server drops a cancel request that arrives before the statement does (or between two of its
// round trips); the request is repeated, so the statement still ends by the cancel and not by the
// cut after the grace period.
TEST_F(EscalationTest, RequestRepeatsUntilTheStatementEnds) {
  CancelThreads threads;
  std::atomic<int> asked{0};
  const auto start = std::chrono::steady_clock::now();
  escalate_cancel(
      gate_, ticket_, "test-cancel", [&] { ++asked; }, &threads);
  while (asked < 2) std::this_thread::yield();  // the first was lost; the second one lands
  gate_->end();
  const auto waited = std::chrono::steady_clock::now() - start;
  threads.join_all();
  EXPECT_LT(waited, kAbandonGrace);
  EXPECT_FALSE(gate_->last_statement_abandoned());
  const int asked_in_all = asked;
  std::this_thread::sleep_for(2 * kCancelRepeat);
  EXPECT_EQ(asked, asked_in_all) << "no request after the statement ended";
}

}  // namespace
}  // namespace db_client
