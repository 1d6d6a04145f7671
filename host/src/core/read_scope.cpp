/*
 * Decides whether a path may be opened by matching its text against deny patterns, allow patterns
 * and run-time grants. The constructor fills the static lists once, so later calls read them
 * without the lock; the mutex guards only the two grant lists. Paths are rebuilt before they are
 * compared, so requests, patterns and keys share one spelling. A request is checked by its text
 * and then by its canonical form, which is what the caller gets back.
 */
#include "core/read_scope.hpp"

#include <algorithm>
#include <cctype>

namespace pagewick {

// canonicalize_ has to be set before the body runs, because forms reaches it through canonical.
ReadScope::ReadScope(PathRules rules, const std::vector<std::string>& allow_folders,
                     const std::vector<std::string>& deny_folders, Canonicalizer canonicalize)
    : rules_(rules), canonicalize_(std::move(canonicalize)) {
  for (const auto& folder : allow_folders) {
    if (auto rebuilt = rules_.rebuild(folder)) {
      for (const auto& form : forms(*rebuilt)) static_allow_.push_back(rules_.folder_pattern(form));
    }
  }
  for (const auto& folder : deny_folders) {
    if (auto rebuilt = rules_.rebuild(folder)) {
      for (const auto& form : forms(*rebuilt)) static_deny_.push_back(rules_.folder_pattern(form));
    }
  }
}

std::optional<std::string> ReadScope::canonical(std::string_view path) const {
  const auto rebuilt = rules_.rebuild(path);
  if (!rebuilt || !canonicalize_) return std::nullopt;
  const auto canonical = canonicalize_(*rebuilt);
  if (!canonical) return std::nullopt;
  // The canonicalizer's answer is rebuilt as well, so it meets the patterns with the same
  // separators and limits as any other path.
  return rules_.rebuild(*canonical);
}

// The list may repeat itself: a path that is already canonical appears twice, which grant filters
// out on insertion.
std::vector<std::string> ReadScope::forms(const std::string& rebuilt) const {
  std::vector<std::string> out{rebuilt};
  if (auto plain = rules_.strip_verbatim(rebuilt)) out.push_back(*plain);
  if (auto resolved = canonical(rebuilt)) out.push_back(*resolved);
  return out;
}

std::string ReadScope::exact_key(const std::string& rebuilt) const {
  if (rules_.separator() != '\\') return rebuilt;
  // Windows paths compare ASCII letters without case, as the matcher does.
  std::string key = rebuilt;
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) {
    // Bytes from 0x80 up are kept, so multi-byte characters stay whole.
    return c < 0x80 ? static_cast<char>(std::tolower(c)) : static_cast<char>(c);
  });
  return key;
}

// Deny patterns are tried first, so no allow pattern or later grant can override them.
bool ReadScope::text_admitted(const std::string& rebuilt) const {
  for (const auto& deny : static_deny_) {
    if (rules_.matches(deny, rebuilt)) return false;
  }
  for (const auto& allow : static_allow_) {
    if (rules_.matches(allow, rebuilt)) return true;
  }
  const std::string key = exact_key(rebuilt);
  std::lock_guard lock(mutex_);
  if (exact_allow_.count(key)) return true;
  for (const auto& allow : folder_allow_) {
    if (rules_.matches(allow, rebuilt)) return true;
  }
  return false;
}

std::optional<std::string> ReadScope::resolve(std::string_view path) const {
  const auto rebuilt = rules_.rebuild(path);
  if (!rebuilt || !text_admitted(*rebuilt)) return std::nullopt;
  if (!canonicalize_) return rebuilt;
  const auto resolved = canonical(*rebuilt);
  if (!resolved) return std::nullopt;
  // A link can pass the first check by its own text, so its target is judged here against the same
  // lists, deny included.
  if (*resolved != *rebuilt && !text_admitted(*resolved)) return std::nullopt;
  return resolved;
}

bool ReadScope::grant(std::string_view path, bool folder) {
  const auto rebuilt = rules_.rebuild(path);
  if (!rebuilt) return false;
  std::vector<std::string> entries;
  // Worked out before the lock is taken, so the canonicalizer does not run while other threads
  // wait for the lists.
  for (const auto& form : forms(*rebuilt)) {
    entries.push_back(folder ? rules_.folder_pattern(form) : exact_key(form));
  }
  std::lock_guard lock(mutex_);
  // Either every form goes in or none does. Forms already listed are counted too: at 39,999
  // entries a grant with two forms is refused.
  if (exact_allow_.size() + folder_allow_.size() + entries.size() > kMaxRuntimeEntries) return false;
  for (auto& entry : entries) {
    if (!folder) {
      exact_allow_.insert(std::move(entry));
    } else if (std::find(folder_allow_.begin(), folder_allow_.end(), entry) == folder_allow_.end()) {
      folder_allow_.push_back(std::move(entry));
    }
  }
  return true;
}

bool ReadScope::grant_file(std::string_view path) {
  return grant(path, false);
}
bool ReadScope::grant_folder(std::string_view path) {
  return grant(path, true);
}

std::size_t ReadScope::runtime_size() const {
  std::lock_guard lock(mutex_);
  return exact_allow_.size() + folder_allow_.size();
}

}  // namespace pagewick
