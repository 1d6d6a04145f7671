// Whether the user just did something in the window. Dialogs and launches need a fresh user
// action, the way browsers allow a pop-up only right after a click: page script alone can neither
// stack dialogs nor hand addresses to the system in a loop.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>

namespace pagewick {

class UserActivation {
 public:
  using Clock = std::chrono::steady_clock;
  // How long a click or a key press stays fresh.
  static constexpr Clock::duration kFresh = std::chrono::seconds(5);

  // A press of a pointer button or a key in the window (main thread).
  void note_input(Clock::time_point at = Clock::now());
  // True once per user action, while it is fresh: the action is used up by what it allows.
  bool consume(Clock::time_point at = Clock::now());

 private:
  std::mutex mutex_;
  std::optional<Clock::time_point> last_;
};

}  // namespace pagewick
