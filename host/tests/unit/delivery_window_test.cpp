#include "core/delivery_window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace pagewick {
namespace {

using Mark = DeliveryWindow::Mark;

TEST(DeliveryWindow, ReadsGoUntilTheWindowIsFullThenWaitInOrderForACheckpointsAnswer) {
  DeliveryWindow w({1000, 300, 8});
  ASSERT_TRUE(w.try_reserve(400));
  EXPECT_EQ(w.sent(400, 400), Mark{400});  // a checkpoint behind the first 300 bytes or more
  ASSERT_TRUE(w.try_reserve(400));
  EXPECT_EQ(w.sent(400, 400), Mark{800});
  ASSERT_TRUE(w.try_reserve(400));  // 800 on the way: still room, so this one overshoots a little
  EXPECT_FALSE(w.try_reserve(1));
  std::string order;
  w.wait(100, [&] { order += 'a'; });
  w.wait(100, [&] { order += 'b'; });
  EXPECT_EQ(w.sent(400, 400), Mark{1200});
  EXPECT_EQ(order, "");
  w.taken(400);  // 800 on the way, then the two resumed reads reserve 100 each
  EXPECT_EQ(order, "ab");
  EXPECT_EQ(w.on_the_way(), 1000u);
  EXPECT_EQ(w.waiting(), 0u);
}

TEST(DeliveryWindow, CheckpointsFallEveryStepAndAnswersNeverCountBytesNotSent) {
  DeliveryWindow w({1000, 250, 8});
  std::vector<Mark> marks;
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(w.try_reserve(100));
    if (auto mark = w.sent(100, 100)) marks.push_back(*mark);
    w.taken(w.on_the_way() >= 500 ? (marks.empty() ? 0 : marks.back()) : 0);
  }
  EXPECT_EQ(marks, (std::vector<Mark>{300, 600, 900}));
  w.taken(5000);  // an answer past what was sent (the web process went away) takes only what was sent
  EXPECT_EQ(w.on_the_way(), 0u);
  ASSERT_TRUE(w.try_reserve(100));
  EXPECT_EQ(w.on_the_way(), 100u);
}

TEST(DeliveryWindow, AShortOrCancelledReadGivesItsRoomToTheNextInLine) {
  DeliveryWindow w({1000, 300, 8});
  ASSERT_TRUE(w.try_reserve(1000));
  bool resumed = false;
  w.wait(64, [&] { resumed = true; });
  // The read found only 10 bytes (its body's end): no checkpoint is due, yet the waiter goes.
  EXPECT_EQ(w.sent(1000, 10), std::nullopt);
  EXPECT_TRUE(resumed);
  EXPECT_EQ(w.on_the_way(), 74u);
  // A resumed read that was cancelled meanwhile hands its room straight back.
  ASSERT_TRUE(w.try_reserve(926));
  w.wait(64, [&] { w.sent(64, 0); });
  w.wait(64, [&] { resumed = false; });
  EXPECT_EQ(w.sent(926, 0), std::nullopt);
  EXPECT_FALSE(resumed);
  EXPECT_EQ(w.waiting(), 0u);
  EXPECT_EQ(w.on_the_way(), 74u + 64u);
}

TEST(DeliveryWindow, ANewReadQueuesBehindWaitingOnesEvenWhenRoomOpens) {
  DeliveryWindow w({100, 50, 8});
  ASSERT_TRUE(w.try_reserve(100));
  std::string order;
  w.wait(60, [&] {
    order += 'a';
    // Reads asked for while the line is moving take their turn behind it.
    if (w.try_reserve(10))
      order += '!';
    else
      w.wait(10, [&] { order += 'c'; });
  });
  w.wait(60, [&] { order += 'b'; });
  EXPECT_EQ(w.sent(100, 100), Mark{100});
  w.taken(100);
  // a and b go (the window is not yet full when b reserves); c, asked for while b still waited,
  // comes after b and finds the window full.
  EXPECT_EQ(order, "ab");
  EXPECT_EQ(w.waiting(), 1u);
  w.sent(60, 0);  // a found nothing
  EXPECT_EQ(order, "abc");
}

TEST(DeliveryWindow, CountsBodiesUnderWayUpToItsLimit) {
  DeliveryWindow w({1000, 300, 2});
  EXPECT_TRUE(w.has_room_for_body());
  w.body_begun();
  w.body_begun();
  EXPECT_FALSE(w.has_room_for_body());
  w.body_ended();
  EXPECT_TRUE(w.has_room_for_body());
  EXPECT_EQ(w.bodies(), 1u);
}

// Many bodies read in pieces, the reads finishing and the web process taking the queue in random
// order: the queue never holds much more than the window, and every body gets to its end.
TEST(DeliveryWindow, AFloodOfBodiesNeverOverfillsTheQueueAndAllFinish) {
  constexpr std::uint64_t kWindow = 4096, kStep = 512, kPiece = 300;
  for (unsigned seed = 1; seed <= 20; ++seed) {
    std::mt19937 random(seed);
    DeliveryWindow w({kWindow, kStep, 1000});
    std::vector<std::uint64_t> left;
    std::vector<bool> ended;
    std::vector<std::size_t> under_way;  // reads whose bytes are being fetched
    struct Item {
      std::uint64_t bytes;
      std::optional<Mark> checkpoint;
    };
    std::deque<Item> queue;  // bytes and checkpoints, in order
    std::uint64_t queued = 0, peak = 0;

    const auto read = [&](std::size_t body) {
      if (w.try_reserve(kPiece)) return under_way.push_back(body);
      w.wait(kPiece, [&, body] { under_way.push_back(body); });
    };
    for (int i = 0; i < 200; ++i) {
      left.push_back(random() % 5000);
      ended.push_back(false);
      read(left.size() - 1);
    }
    while (!under_way.empty() || !queue.empty()) {
      if (!under_way.empty() && (queue.empty() || random() % 2)) {
        const auto pick = random() % under_way.size();
        const auto body = under_way[pick];
        under_way.erase(under_way.begin() + static_cast<std::ptrdiff_t>(pick));
        const auto n = std::min(kPiece, left[body]);
        left[body] -= n;
        const auto mark = w.sent(kPiece, n);
        if (n == 0) {
          ended[body] = true;
        } else {
          queue.push_back({n, std::nullopt});
          queued += n;
          peak = std::max(peak, queued);
          read(body);
        }
        if (mark) queue.push_back({0, mark});
      } else {
        const auto item = queue.front();
        queue.pop_front();
        queued -= item.bytes;
        if (item.checkpoint) w.taken(*item.checkpoint);
      }
    }
    EXPECT_EQ(w.waiting(), 0u) << "seed " << seed;
    EXPECT_EQ(std::count(ended.begin(), ended.end(), false), 0) << "seed " << seed;
    EXPECT_LE(peak, kWindow + kPiece) << "seed " << seed;
    EXPECT_GT(peak, kWindow / 2) << "seed " << seed;
  }
}

}  // namespace
}  // namespace pagewick
