/*
 * Keeps the latest input time under a mutex and lets one request spend it while it is fresh.
 */
#include "core/user_activation.hpp"

namespace pagewick {

void UserActivation::note_input(Clock::time_point at) {
  std::lock_guard lock(mutex_);
  last_ = at;
}

bool UserActivation::consume(Clock::time_point at) {
  std::lock_guard lock(mutex_);
  // An age of exactly kFresh still passes; a time earlier than the input does not.
  if (!last_ || at < *last_ || at - *last_ > kFresh) return false;
  last_.reset();
  return true;
}

}  // namespace pagewick
