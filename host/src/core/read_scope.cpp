#include "core/read_scope.hpp"

namespace pagewick {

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

std::vector<std::string> ReadScope::forms(const std::string& rebuilt) const {
  std::vector<std::string> out{rebuilt};
  if (auto plain = rules_.strip_verbatim(rebuilt)) out.push_back(*plain);
  if (canonicalize_) {
    if (auto canonical = canonicalize_(rebuilt)) {
      if (auto again = rules_.rebuild(*canonical)) out.push_back(*again);
    }
  }
  return out;
}

bool ReadScope::text_admitted(const std::string& rebuilt) const {
  for (const auto& deny : static_deny_) {
    if (rules_.matches(deny, rebuilt)) return false;
  }
  for (const auto& allow : static_allow_) {
    if (rules_.matches(allow, rebuilt)) return true;
  }
  std::lock_guard lock(mutex_);
  for (const auto& allow : runtime_allow_) {
    if (rules_.matches(allow, rebuilt)) return true;
  }
  return false;
}

bool ReadScope::admits(std::string_view path) const {
  const auto rebuilt = rules_.rebuild(path);
  if (!rebuilt || !text_admitted(*rebuilt)) return false;
  if (canonicalize_) {
    if (auto canonical = canonicalize_(*rebuilt)) {
      const auto again = rules_.rebuild(*canonical);
      if (again && *again != *rebuilt && !text_admitted(*again)) return false;
    }
  }
  return true;
}

bool ReadScope::grant(std::string_view path, bool folder) {
  const auto rebuilt = rules_.rebuild(path);
  if (!rebuilt) return false;
  for (const auto& form : forms(*rebuilt)) {
    std::string pattern = folder ? rules_.folder_pattern(form) : PathRules::escape(form);
    std::lock_guard lock(mutex_);
    runtime_allow_.insert(std::move(pattern));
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
  return runtime_allow_.size();
}

}  // namespace pagewick
