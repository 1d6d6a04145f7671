#include "core/delivery_window.hpp"

#include <algorithm>
#include <cassert>
#include <utility>

namespace pagewick {

DeliveryWindow::DeliveryWindow(Limits limits) : limits_(limits) {
  // With a checkpoint at least every `step` bytes, a window closed by sent bytes always has one
  // out whose answer opens it again.
  assert(limits_.step > 0 && limits_.step < limits_.window);
}

bool DeliveryWindow::try_reserve(std::uint64_t n) {
  if (!has_room() || !waiting_.empty()) return false;
  reserved_ += n;
  return true;
}

void DeliveryWindow::wait(std::uint64_t n, std::function<void()> resume) {
  waiting_.push_back({n, std::move(resume)});
}

std::optional<DeliveryWindow::Mark> DeliveryWindow::sent(std::uint64_t reserved, std::uint64_t n) {
  assert(reserved <= reserved_ && n <= reserved);
  reserved_ -= reserved;
  sent_ += n;
  std::optional<Mark> due;
  if (sent_ - last_mark_ >= limits_.step) due = last_mark_ = sent_;
  // A short read gives back room that nothing else would hand on.
  resume_waiting();
  return due;
}

void DeliveryWindow::taken(Mark mark) {
  taken_ = std::max(taken_, std::min(mark, sent_));
  resume_waiting();
}

void DeliveryWindow::resume_waiting() {
  // A resumed read may finish at once and call back in here; the outer call goes on, in order.
  if (resuming_) return;
  resuming_ = true;
  while (has_room() && !waiting_.empty()) {
    auto waiter = std::move(waiting_.front());
    waiting_.pop_front();
    reserved_ += waiter.n;
    waiter.resume();
  }
  resuming_ = false;
}

}  // namespace pagewick
