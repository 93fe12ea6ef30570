/*
 * Tests for TThreadEventList, a queue of coded messages with TObj payloads, and for TZelThread,
 * which runs a loop step on its own thread and serves such a queue. Post hands the payload to the
 * queue, which frees it once the message is handled or the queue is closed. Send and SendWait lend
 * a payload and block until it is handled or the queue closes. Messages the handler leaves
 * unhandled are fired to the queue's own subscribers. Close drops pending posts and releases
 * blocked senders. TPayload counts its destructions in an atomic, so tests can see exactly when
 * the queue frees a payload.
 */
#include "app/thread_event_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "app/zel_thread.h"

namespace zel {
namespace {

// Each destruction adds one to the shared counter. A null counter means the payload is not
// counted.
class TPayload : public TObj {
 public:
  TPayload(int value, std::atomic<int>* freed) : Value(value), fFreed(freed) {}
  ~TPayload() override {
    if (fFreed) ++*fFreed;
  }
  int Value;

 private:
  std::atomic<int>* fFreed;
};

// Returns -1 for a null payload, so a post without payload can still be recorded.
int ValueOf(TObj* payload) { return payload ? static_cast<TPayload*>(payload)->Value : -1; }

// Process handles what is pending in post order and returns the count. Only the two real payloads
// are freed (freed becomes 2), and a second Process finds nothing.
TEST(WorkerQueue, PostedMessagesAreHandledInOrderAndThenFreed) {
  std::atomic<int> freed{0};
  std::vector<std::pair<uint32_t, int>> seen;
  TThreadEventList queue([&](TThreadEventList* sender, uint32_t code, bool& handled, TObj* payload) {
    EXPECT_NE(sender, nullptr);
    seen.emplace_back(code, ValueOf(payload));
    handled = true;
  });
  queue.Post(1, std::make_unique<TPayload>(10, &freed));
  queue.Post(2, std::make_unique<TPayload>(20, &freed));
  queue.Post(3, nullptr);
  EXPECT_EQ(queue.PendingCount(), 3);
  EXPECT_EQ(freed, 0);
  EXPECT_EQ(queue.Process(), 3);
  EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, int>>{{1, 10}, {2, 20}, {3, -1}}));
  EXPECT_EQ(freed, 2);
  EXPECT_EQ(queue.Process(), 0);
}

// The handler leaves only code 5 unhandled. That message reaches the Subscribe(5) sink with the
// queue as sender, while code 6 never reaches its subscriber.
TEST(WorkerQueue, AnUnhandledMessageFiresOnTheQueuesOwnEventList) {
  struct TSink {
    std::vector<int> values;
    TObj* sender = nullptr;
    void Handle(TObj* s, TEventId, TObj* p) {
      sender = s;
      values.push_back(ValueOf(p));
    }
  } sink;
  TThreadEventList queue([](TThreadEventList*, uint32_t code, bool& handled, TObj*) { handled = code != 5; });
  queue.Subscribe(5, TEventHandler::Of<&TSink::Handle>(&sink));
  queue.Subscribe(6, TEventHandler::Of<&TSink::Handle>(&sink));
  queue.Post(5, std::make_unique<TPayload>(55, nullptr));
  queue.Post(6, std::make_unique<TPayload>(66, nullptr));
  queue.Process();
  EXPECT_EQ(sink.values, (std::vector<int>{55}));
  EXPECT_EQ(sink.sender, &queue);
}

// The exception thrown for code 1 is caught inside Process, which still counts both messages and
// goes on to handle code 2.
TEST(WorkerQueue, AFailingHandlerDoesNotStopTheOthers) {
  std::vector<int> seen;
  TThreadEventList queue([&](TThreadEventList*, uint32_t code, bool& handled, TObj*) {
    handled = true;
    if (code == 1) throw TCommonException("bad");
    seen.push_back(static_cast<int>(code));
  });
  queue.Post(1, nullptr);
  queue.Post(2, nullptr);
  EXPECT_EQ(queue.Process(), 2);
  EXPECT_EQ(seen, (std::vector<int>{2}));
}

// Close frees the pending post at once, and a later Post frees its payload at once. SendWait
// returns false and never frees the borrowed payload: freed stays 2 until kept leaves scope.
TEST(WorkerQueue, AClosedQueueFreesPostsAtOnceAndSendsReturnAtOnce) {
  std::atomic<int> freed{0};
  int handled = 0;
  TThreadEventList queue([&](TThreadEventList*, uint32_t, bool& h, TObj*) { h = true, ++handled; });
  queue.Post(1, std::make_unique<TPayload>(1, &freed));
  queue.Close();
  EXPECT_TRUE(queue.Closed());
  EXPECT_EQ(freed, 1);  // the waiting one went with the close
  queue.Post(2, std::make_unique<TPayload>(2, &freed));
  EXPECT_EQ(freed, 2);
  TPayload kept(3, &freed);
  EXPECT_FALSE(queue.SendWait(3, &kept));
  EXPECT_EQ(queue.Process(), 0);
  EXPECT_EQ(handled, 0);
  EXPECT_EQ(freed, 2);
}

// The main thread waits until the send is pending, then sleeps 20 ms to show the sender is still
// blocked. Only Close releases it, with false.
TEST(WorkerQueue, ClosingReleasesAWaitingSenderWithoutFreeingItsPayload) {
  std::atomic<int> freed{0};
  TThreadEventList queue;
  std::atomic<bool> returned{false};
  std::atomic<bool> delivered{true};
  std::thread sender([&] {
    TPayload payload(1, &freed);
    delivered = queue.SendWait(7, &payload);
    // Still ours and intact after the queue closed on it.
    EXPECT_EQ(payload.Value, 1);
    EXPECT_EQ(freed, 0);
    returned = true;
  });
  while (queue.PendingCount() == 0) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(returned);
  queue.Close();
  sender.join();
  EXPECT_TRUE(returned);
  EXPECT_FALSE(delivered);
  EXPECT_EQ(freed, 1);  // by the sender's own scope only
  // A post after the close frees its payload at once.
  queue.Post(1, std::make_unique<TPayload>(2, &freed));
  EXPECT_EQ(freed, 2);
}

// A worker whose loop step handles its queue, records where and what it
// handled, and sleeps a little.
class TEchoThread : public TZelThread {
 public:
  // Stop runs here, before the derived members are destroyed, because LoopStep and HandleMessage
  // use them on the worker thread.
  ~TEchoThread() override { Stop(); }
  std::atomic<uint32_t> handlerThread{0};
  std::atomic<int> started{0}, stopped{0}, steps{0};
  std::atomic<bool> processing{true};
  std::atomic<bool> failNextStep{false};
  std::vector<int> values;

 protected:
  // Doubling the payload lets a Send caller see a result written on the worker. The thread id
  // shows where the handler ran.
  void HandleMessage(TThreadEventList*, uint32_t, bool& handled, TObj* payload) override {
    handlerThread = CurrentThreadId();
    values.push_back(ValueOf(payload));
    if (payload) static_cast<TPayload*>(payload)->Value *= 2;
    handled = true;
  }
  void OnStart() override { ++started; }
  void OnStop() override { ++stopped; }
  // failNextStep makes the step throw, and clearing processing leaves messages pending.
  void LoopStep() override {
    ++steps;
    if (failNextStep) throw TCommonException("step failed");
    if (processing) Process();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
};

// Send blocks until the worker has handled the message, so 21 already reads 42 when it returns.
// OnStart and OnStop each run once.
TEST(WorkerThread, SendIsHandledOnTheWorkerAndTheSenderSeesTheResult) {
  TEchoThread worker;
  ASSERT_TRUE(worker.Start());
  EXPECT_TRUE(worker.StartSucceeded());
  TPayload payload(21, nullptr);
  worker.Queue().Send(1, &payload);
  EXPECT_EQ(payload.Value, 42);
  EXPECT_NE(worker.handlerThread.load(), CurrentThreadId());
  EXPECT_EQ(worker.handlerThread.load(), worker.ThreadId());
  worker.Stop();
  EXPECT_EQ(worker.started, 1);
  EXPECT_EQ(worker.stopped, 1);
  EXPECT_FALSE(worker.Running());
}

// A message posted before Start waits through at least five idle steps, then is handled once
// processing is turned on.
TEST(WorkerThread, MessagesWaitUntilTheLoopStepProcessesThem) {
  TEchoThread worker;
  worker.processing = false;
  worker.Queue().Post(1, std::make_unique<TPayload>(1, nullptr));
  ASSERT_TRUE(worker.Start());
  while (worker.steps < 5) std::this_thread::yield();
  EXPECT_EQ(worker.Queue().PendingCount(), 1);
  worker.processing = true;
  while (worker.Queue().PendingCount() > 0) std::this_thread::yield();
  worker.Stop();
  EXPECT_EQ(worker.values, (std::vector<int>{1}));
}

// Stop closes the queue, so a SendWait the loop never served returns false.
TEST(WorkerThread, StoppingReleasesSendersTheLoopNeverServed) {
  TEchoThread worker;
  worker.processing = false;
  ASSERT_TRUE(worker.Start());
  std::atomic<bool> delivered{true};
  std::thread sender([&] {
    TPayload payload(1, nullptr);
    delivered = worker.Queue().SendWait(1, &payload);
  });
  while (worker.Queue().PendingCount() == 0) std::this_thread::yield();
  worker.Stop();
  sender.join();
  EXPECT_FALSE(delivered);
  EXPECT_TRUE(worker.Queue().Closed());
}

// A throwing loop step ends the thread without OnStop (stopped stays 0) and still closes the
// queue, so the blocked Send returns.
TEST(WorkerThread, AFailingLoopStepEndsTheThreadAndLetsSendersGo) {
  TEchoThread worker;
  worker.processing = false;
  ASSERT_TRUE(worker.Start());
  std::thread sender([&] {
    TPayload payload(1, nullptr);
    worker.Queue().Send(1, &payload);
  });
  while (worker.Queue().PendingCount() == 0) std::this_thread::yield();
  worker.failNextStep = true;
  sender.join();  // would hang if the dead thread's queue stayed open
  EXPECT_TRUE(worker.WaitFor(5000));
  EXPECT_EQ(worker.stopped, 0);
}

// 4 threads send 200 messages each, 800 in all. Each sender must get back exactly double its own
// value, so results never cross between senders.
TEST(WorkerThread, ManySendersFromManyThreadsAreAllServed) {
  TEchoThread worker;
  ASSERT_TRUE(worker.Start());
  std::atomic<int> wrong{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < 4; ++t) {
    senders.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        TPayload payload(t * 1000 + i, nullptr);
        worker.Queue().Send(1, &payload);
        if (payload.Value != 2 * (t * 1000 + i)) ++wrong;
      }
    });
  }
  for (auto& s : senders) s.join();
  worker.Stop();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(worker.values.size(), 800u);
}

// Both waits use 5 s timeouts, and the 2 s bound means neither may have timed out.
TEST(WorkerQueue, AWaitEndsAtOnceForAMessageThatCameBeforeIt) {
  TThreadEventList queue([](TThreadEventList*, uint32_t, bool& handled, TObj*) { handled = true; });
  queue.Post(1, nullptr);
  const auto began = std::chrono::steady_clock::now();
  EXPECT_TRUE(queue.WaitForMessage(5000));
  EXPECT_EQ(queue.Process(), 1);
  // Handled already, but its arrival is still news to one wait.
  EXPECT_TRUE(queue.WaitForMessage(5000));
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2));
}

// Without messages the wait returns false after its time-out. The 45 ms bound leaves 5 ms of slack
// for clock resolution.
TEST(WorkerQueue, AWaitWithoutMessagesLastsItsTimeOut) {
  TThreadEventList queue;
  const auto began = std::chrono::steady_clock::now();
  EXPECT_FALSE(queue.WaitForMessage(50));
  EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(45));
}

// A post, a Wake or a Close from another thread after 20 ms must each end the wait with true, well
// before its 10 s time-out.
TEST(WorkerQueue, APostWakeOrCloseFromAnotherThreadEndsAWait) {
  for (int how = 0; how < 3; ++how) {
    TThreadEventList queue;
    std::thread other([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (how == 0) queue.Post(7, nullptr);
      if (how == 1) queue.Wake();
      if (how == 2) queue.Close();
    });
    const auto began = std::chrono::steady_clock::now();
    EXPECT_TRUE(queue.WaitForMessage(10000)) << how;
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5)) << how;
    other.join();
  }
}

}  // namespace
}  // namespace zel
