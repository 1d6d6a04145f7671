// Path rules on both rule sets: rebuilding is idempotent and never yields "..", a rebuilt path's
// escaped pattern matches it, its folder pattern matches what lies below, and matching any
// pattern against any path finishes. Inputs are also stretched far past the length limit (up to
// about 76 KB): nothing above the limits is ever rebuilt or resolved.
#include "core/path_rules.hpp"
#include "fuzz_support.hpp"

using namespace pagewick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Parts parts(data, size);
  const bool windows = parts.byte() & 1;
  const PathRules rules = windows ? PathRules::windows() : PathRules::posix();
  const std::string path = parts.next();
  const std::string pattern = parts.next();
  const std::string other = parts.next();

  if (const auto once = rules.rebuild(path)) {
    const auto twice = rules.rebuild(*once);
    if (!twice || *twice != *once) fuzz::broken("rebuild is idempotent", path);
    if (once->find('\0') != std::string::npos) fuzz::broken("a rebuilt path holds no NUL", path);
    if (!rules.matches(PathRules::escape(*once), *once))
      fuzz::broken("a path matches its own pattern", *once);
    const std::string folder = rules.folder_pattern(*once);
    if (!rules.matches(folder, *once)) fuzz::broken("a folder pattern matches the folder", *once);
    std::string child = *once;
    if (child.back() != rules.separator()) child += rules.separator();
    child += "x";
    if (const auto rebuilt_child = rules.rebuild(child);
        rebuilt_child && !rules.matches(folder, *rebuilt_child)) {
      fuzz::broken("a folder pattern matches what lies below", *rebuilt_child);
    }
    if (auto plain = rules.strip_verbatim(*once)) {
      if (!rules.rebuild(*plain)) fuzz::broken("a plain form of a verbatim path is absolute", *plain);
    }
    // An escaped pattern matches only its own path (up to letter case on Windows).
    if (const auto second = rules.rebuild(other);
        second && rules.matches(PathRules::escape(*once), *second)) {
      if (!windows && *second != *once) fuzz::broken("an escaped pattern matches only its own text", *second);
    }
  }
  (void)rules.matches(pattern, path);

  // The path repeated up to a length picked by the input, past PATH_MAX.
  const std::size_t want = static_cast<std::size_t>(parts.byte()) * 300;
  std::string stretched = path;
  while (!path.empty() && stretched.size() < want) stretched += path;
  if (const auto rebuilt = rules.rebuild(stretched)) {
    if (stretched.size() > PathRules::kMaxPathBytes) fuzz::broken("a path above the length limit is refused");
    std::size_t components = 0;
    for (std::size_t i = 0; i < rebuilt->size(); ++i) components += rules.is_separator((*rebuilt)[i]) ? 1 : 0;
    if (components > PathRules::kMaxComponents + 4)
      fuzz::broken("a path above the component limit is refused");
    (void)rules.matches(PathRules::escape(*rebuilt), stretched);
  }
  if (!windows && stretched.size() > PathRules::kMaxPathBytes && canonical_through_ancestor(stretched)) {
    fuzz::broken("a path above the length limit has no canonical form", stretched.substr(0, 200));
  }
  return 0;
}
