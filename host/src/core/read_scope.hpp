// Which paths the read-file and path-exists commands may touch.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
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

  // A path is admitted when its own text is admitted and, where it can be resolved, its canonical
  // form is too, so a link inside an admitted folder cannot lead out of it.
  bool admits(std::string_view path) const;

  // The file grant: the rebuilt text, its form without a verbatim prefix, and its canonical form.
  bool grant_file(std::string_view path);
  // The folder grant: the same three forms, each with everything below it.
  bool grant_folder(std::string_view path);

  std::size_t runtime_size() const;
  const PathRules& rules() const { return rules_; }

 private:
  bool text_admitted(const std::string& rebuilt) const;
  bool grant(std::string_view path, bool folder);
  std::vector<std::string> forms(const std::string& rebuilt) const;

  PathRules rules_;
  Canonicalizer canonicalize_;
  std::vector<std::string> static_allow_;
  std::vector<std::string> static_deny_;
  mutable std::mutex mutex_;
  std::set<std::string> runtime_allow_;
};

}  // namespace pagewick
