// Expanded assets, shared by the requests that are answering with them. An asset is expanded once
// however many requests want it at the same time, and nothing stays expanded once the last of them
// is answered: at rest only the compressed table is held.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/assets.hpp"

namespace pagewick {

class ExpandedAssets {
 public:
  using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

  // The entry's expanded bytes; nullptr when its stream is damaged. Thread-safe.
  Bytes get(const AssetEntry& entry);
  // How many entries some request still holds.
  std::size_t held() const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<const AssetEntry*, std::weak_ptr<const std::vector<std::uint8_t>>> held_;
};

}  // namespace pagewick
