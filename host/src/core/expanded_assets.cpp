#include "core/expanded_assets.hpp"

namespace pagewick {

ExpandedAssets::Bytes ExpandedAssets::get(const AssetEntry& entry) {
  std::lock_guard lock(mutex_);
  if (auto it = held_.find(&entry); it != held_.end()) {
    if (auto shared = it->second.lock()) return shared;
  }
  auto expanded = expand(entry);
  if (!expanded) return nullptr;
  auto shared = std::make_shared<const std::vector<std::uint8_t>>(std::move(*expanded));
  held_[&entry] = shared;
  // Forget entries nobody holds any more, so the map stays as small as the table.
  for (auto it = held_.begin(); it != held_.end();) {
    it = it->second.expired() ? held_.erase(it) : std::next(it);
  }
  return shared;
}

std::size_t ExpandedAssets::held() const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const auto& [entry, bytes] : held_) n += bytes.expired() ? 0 : 1;
  return n;
}

}  // namespace pagewick
