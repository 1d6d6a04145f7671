// Which paths the read-file and path-exists commands may touch.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/path_rules.hpp"

namespace pagewick {

class ReadScope {
 public:
  using Canonicalizer = std::function<std::optional<std::string>(const std::string&)>;

  // allow_folders: admitted with everything below them; deny_folders: everything below them is
  // refused whatever else admits it. Both are taken by their text and by their canonical form.
  ReadScope(PathRules rules, const std::vector<std::string>& allow_folders,
            const std::vector<std::string>& deny_folders, Canonicalizer canonicalize);

  // The path to open for this one: its canonical form (its rebuilt text without a canonicalizer),
  // when both the rebuilt text and that form are admitted, so a link inside an admitted folder
  // cannot lead out of it and the file checked is the file opened. nullopt when refused.
  std::optional<std::string> resolve(std::string_view path) const;
  bool admits(std::string_view path) const { return resolve(path).has_value(); }

  // The canonical form of a path, rebuilt; nullopt when it cannot be rebuilt or resolved.
  std::optional<std::string> canonical(std::string_view path) const;

  // The most entries the run-time allow list holds: as many documents as a long reading history
  // names, each by its text and its canonical form. Past it grants fail, so page script cannot
  // grow the host without bound.
  static constexpr std::size_t kMaxRuntimeEntries = 40'000;

  // The file grant: the rebuilt text, its form without a verbatim prefix, and its canonical form.
  // false when the path cannot be rebuilt or the list is full (nothing is added then).
  bool grant_file(std::string_view path);
  // The folder grant: the same three forms, each with everything below it.
  bool grant_folder(std::string_view path);

  std::size_t runtime_size() const;
  bool full() const { return runtime_size() >= kMaxRuntimeEntries; }
  const PathRules& rules() const { return rules_; }

 private:
  bool text_admitted(const std::string& rebuilt) const;
  bool grant(std::string_view path, bool folder);
  std::vector<std::string> forms(const std::string& rebuilt) const;
  std::string exact_key(const std::string& rebuilt) const;

  PathRules rules_;
  Canonicalizer canonicalize_;
  std::vector<std::string> static_allow_;
  std::vector<std::string> static_deny_;
  mutable std::mutex mutex_;
  // File grants are looked up by their text, folder grants matched as patterns: the interface
  // grants every history entry at start, while folders come only from drops.
  std::unordered_set<std::string> exact_allow_;
  std::vector<std::string> folder_allow_;
};

}  // namespace pagewick
