// Back-pressure for response bodies on their way to the web process. WebKit reads a response's
// body stream as fast as the host answers and queues every piece in its own message queue to the
// web process, which drains only as fast as the web process takes them; a page that asks for
// thousands of bodies and never reads them would so pile gigabytes up in the host. Counting the
// responses until their streams end would not bound it: WebKit reaches a stream's end as soon as
// it has queued the last piece, long before the web process has taken it. The window lets at most
// `window` bytes be on the way: past it, reads wait until the web process has taken more.
//
// It learns what was taken from checkpoints: every `step` bytes the caller sends a message down the
// same queue, and its answer, which the web process gives only after everything sent before it,
// says that all bytes up to that checkpoint's mark have arrived. Waiting reads resume in order.
// Single-threaded: every call comes from the thread that serves the bodies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

namespace pagewick {

class DeliveryWindow {
 public:
  struct Limits {
    std::uint64_t window;  // bytes on the way (or being read) before reads wait
    std::uint64_t step;    // bytes between checkpoints; smaller than window, so one is always out
    std::size_t bodies;    // bodies under way at once; each costs WebKit some kilobytes even waiting
  };
  using Mark = std::uint64_t;

  explicit DeliveryWindow(Limits limits);

  // Reserves `n` bytes for a read when the window has room and no earlier read waits.
  bool try_reserve(std::uint64_t n);
  // Queues a read: once the window has room and every earlier one went, reserves `n` and runs
  // `resume`.
  void wait(std::uint64_t n, std::function<void()> resume);
  // A read with `reserved` bytes handed `n` of them over (0 when it failed or was cancelled).
  // Returns the mark of a checkpoint to send after those bytes, when one is due.
  std::optional<Mark> sent(std::uint64_t reserved, std::uint64_t n);
  // A checkpoint's answer came: everything up to `mark` has arrived (or never will need to, when
  // the web process went away).
  void taken(Mark mark);

  // Bodies under way: begun and not yet read to their end or given up. Past the limit a new body
  // is refused rather than queued, since a queued request costs as much as a waiting one.
  bool has_room_for_body() const { return bodies_ < limits_.bodies; }
  void body_begun() { ++bodies_; }
  void body_ended() { --bodies_; }
  std::size_t bodies() const { return bodies_; }

  // Bytes handed over and not yet known to have arrived, plus those reserved by reads under way.
  std::uint64_t on_the_way() const { return sent_ - taken_ + reserved_; }
  std::size_t waiting() const { return waiting_.size(); }

 private:
  struct Waiter {
    std::uint64_t n;
    std::function<void()> resume;
  };
  bool has_room() const { return on_the_way() < limits_.window; }
  void resume_waiting();

  Limits limits_;
  std::uint64_t sent_ = 0;
  std::uint64_t taken_ = 0;
  std::uint64_t reserved_ = 0;
  std::uint64_t last_mark_ = 0;
  std::size_t bodies_ = 0;
  std::deque<Waiter> waiting_;
  bool resuming_ = false;
};

}  // namespace pagewick
