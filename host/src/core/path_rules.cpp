/*
 * Brings path texts into one spelling and matches them against glob patterns, by POSIX or Windows
 * rules. These steps work on text alone: rebuild normalises, escape and folder_pattern turn a
 * rebuilt folder into a pattern, and matches compares pattern and path segment by segment. Only
 * canonical_through_ancestor asks the file system, resolving links as far down as the path can be
 * opened.
 */
#include "core/path_rules.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <string>

namespace pagewick {

PathRules PathRules::native() {
#ifdef _WIN32
  return windows();
#else
  return posix();
#endif
}

namespace {

// Looks at the first two characters only, so rebuild tests the third itself. The cast matters
// because isalpha is undefined for negative char values.
bool is_drive(std::string_view s) {
  return s.size() >= 2 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

}  // namespace

// Splits off the root as prefix, then joins the remaining components with single separators:
// "/a//./b/" becomes "/a/b". A ".." is refused rather than folded, since after a link the parent
// on disk may differ from the parent in the text. A NUL is refused because C calls would stop
// reading there.
std::optional<std::string> PathRules::rebuild(std::string_view path) const {
  if (path.size() > kMaxPathBytes || path.find('\0') != std::string_view::npos) return std::nullopt;
  std::string prefix;
  std::string_view rest;
  if (!windows_) {
    if (path.empty() || path.front() != '/') return std::nullopt;
    rest = path;
  } else {
    const auto sep = [&](std::size_t i) { return i < path.size() && is_separator(path[i]); };
    if (path.substr(0, 4) == "\\\\?\\" || path.substr(0, 4) == "//?/") {
      std::string_view after = path.substr(4);
      if (is_drive(after) && (after.size() == 2 || is_separator(after[2]))) {
        prefix = std::string("\\\\?\\") + std::string(after.substr(0, 2));
        rest = after.substr(2);
      } else if (after.size() >= 4 && (after.substr(0, 3) == "UNC" || after.substr(0, 3) == "unc") &&
                 is_separator(after[3])) {
        // Server and share stay in rest here and count as components, unlike the plain
        // \\server\share form, where they join the prefix.
        prefix = "\\\\?\\UNC";
        rest = after.substr(3);
      } else {
        return std::nullopt;
      }
    } else if (sep(0) && sep(1)) {
      // \\server\share: the server and share names are part of the root.
      std::size_t i = 2;
      std::vector<std::string_view> parts;
      while (parts.size() < 2 && i < path.size()) {
        std::size_t j = i;
        while (j < path.size() && !is_separator(path[j])) ++j;
        if (j > i) parts.push_back(path.substr(i, j - i));
        i = j + 1;
      }
      if (parts.size() < 2) return std::nullopt;
      // "\\?\" and "\\.\" spelled with other separators are device or verbatim prefixes, not a
      // server: they would rebuild to a different root the second time.
      if (parts[0] == "?" || parts[0] == ".") return std::nullopt;
      prefix = "\\\\" + std::string(parts[0]) + "\\" + std::string(parts[1]);
      // i already stands past the separator after the share, or one beyond the end when the text
      // stops at the share name; the clamp keeps substr from throwing. The loop below puts the
      // separator back.
      rest = i <= path.size() ? path.substr(std::min(i, path.size())) : std::string_view{};
    } else if (is_drive(path) && sep(2)) {
      // Without a separator after the colon, as in "C:foo", the path would depend on the drive's
      // current folder, so it falls through to refusal.
      prefix = std::string(path.substr(0, 2));
      rest = path.substr(2);
    } else {
      return std::nullopt;
    }
  }
  std::string out = prefix;
  std::size_t i = 0;
  std::size_t components = 0;
  bool any = false;
  while (i < rest.size()) {
    while (i < rest.size() && is_separator(rest[i])) ++i;
    std::size_t j = i;
    while (j < rest.size() && !is_separator(rest[j])) ++j;
    const std::string_view seg = rest.substr(i, j - i);
    if (seg == "..") return std::nullopt;
    if (!seg.empty() && seg != ".") {
      if (++components > kMaxComponents) return std::nullopt;
      out += separator();
      out += seg;
      any = true;
    }
    i = j;
  }
  // With no component kept the result is the bare root, which needs its separator: "/./" gives
  // "/".
  if (!any) out += separator();
  return out;
}

// Expects the backslash spelling that rebuild produces. \\?\C:\x gives C:\x, while a verbatim UNC
// path has no drive and gives nothing.
std::optional<std::string> PathRules::strip_verbatim(std::string_view path) const {
  if (!windows_ || path.substr(0, 4) != "\\\\?\\") return std::nullopt;
  std::string_view after = path.substr(4);
  if (!is_drive(after)) return std::nullopt;
  return std::string(after);
}

// Wraps each special character in a class of its own, so match_segment takes it literally: "a[1]"
// becomes "a[[]1[]]".
std::string PathRules::escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '*' || c == '?' || c == '[' || c == ']') {
      out += '[';
      out += c;
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

std::string PathRules::folder_pattern(std::string_view rebuilt_folder) const {
  std::string p = escape(rebuilt_folder);
  if (p.empty() || !is_separator(p.back())) p += separator();
  return p + "**";
}

// The views point into text, which must outlive them. "/a/b" gives "", "a", "b"; the leading empty
// segment keeps a rooted pattern from matching an unrooted path.
std::vector<std::string_view> PathRules::segments(std::string_view text) const {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || is_separator(text[i])) {
      out.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  // A root folder's own text ends in a separator: its trailing empty segment is no component.
  if (out.size() > 1 && out.back().empty()) out.pop_back();
  return out;
}

// Folds case for ASCII only; bytes of longer UTF-8 characters must be equal even under Windows
// rules.
bool PathRules::same_char(unsigned char a, unsigned char b) const {
  if (windows_ && a < 0x80 && b < 0x80) return std::tolower(a) == std::tolower(b);
  return a == b;
}

namespace {

// Length of the UTF-8 character starting at s[i] (at least one byte).
std::size_t char_len(std::string_view s, std::size_t i) {
  std::size_t n = 1;
  while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
  return n;
}

}  // namespace

// Matches greedily and remembers only the latest star. On a mismatch that star takes one more byte
// and matching restarts behind it: for "*.pdf" on "a.b.pdf" the first dot fails at "b", and the
// star grows until it covers "a.b".
bool PathRules::match_segment(std::string_view pat, std::string_view text) const {
  std::size_t p = 0, t = 0;
  std::size_t star_p = std::string_view::npos, star_t = 0;
  while (t < text.size()) {
    bool advanced = false;
    if (p < pat.size()) {
      const char c = pat[p];
      if (c == '*') {
        star_p = ++p;
        star_t = t;
        continue;
      }
      if (c == '?') {
        ++p;
        t += char_len(text, t);
        advanced = true;
      } else if (c == '[') {
        // Find the class end; a "]" right after "[" or "[!" is a member.
        std::size_t q = p + 1;
        bool negate = false;
        if (q < pat.size() && pat[q] == '!') {
          negate = true;
          ++q;
        }
        std::size_t end = q;
        if (end < pat.size() && pat[end] == ']') ++end;
        while (end < pat.size() && pat[end] != ']') ++end;
        if (end >= pat.size()) {
          // An unclosed bracket is a plain character.
          if (same_char(static_cast<unsigned char>(c), static_cast<unsigned char>(text[t]))) {
            ++p;
            ++t;
            advanced = true;
          }
        } else {
          const unsigned char ch = static_cast<unsigned char>(text[t]);
          bool hit = false;
          for (std::size_t k = q; k < end; ++k) {
            // A "-" makes a range only between two members; at either end of the class, as in
            // "[a-]", it is an ordinary member.
            if (k + 2 < end && pat[k + 1] == '-') {
              const unsigned char lo = static_cast<unsigned char>(pat[k]);
              const unsigned char hi = static_cast<unsigned char>(pat[k + 2]);
              // Under Windows rules both cases of the character are tried, so "[A-F]" accepts "c"
              // by way of "C".
              const unsigned char low_ch = windows_ && ch < 0x80 ? std::tolower(ch) : ch;
              const unsigned char up_ch = windows_ && ch < 0x80 ? std::toupper(ch) : ch;
              if ((ch >= lo && ch <= hi) || (low_ch >= lo && low_ch <= hi) || (up_ch >= lo && up_ch <= hi)) {
                hit = true;
              }
              k += 2;
            } else if (same_char(static_cast<unsigned char>(pat[k]), ch)) {
              hit = true;
            }
          }
          if (hit != negate) {
            p = end + 1;
            ++t;
            advanced = true;
          }
        }
      } else if (same_char(static_cast<unsigned char>(c), static_cast<unsigned char>(text[t]))) {
        ++p;
        ++t;
        advanced = true;
      }
    }
    if (advanced) continue;
    if (star_p == std::string_view::npos) return false;
    p = star_p;
    t = ++star_t;
  }
  while (p < pat.size() && pat[p] == '*') ++p;
  return p == pat.size();
}

bool PathRules::matches(std::string_view pattern, std::string_view path) const {
  const auto pat = segments(pattern);
  const auto text = segments(path);
  const std::size_t columns = text.size() + 1;
  // can[pi * columns + si]: pattern segments from pi on match path segments from si on. Filled
  // from the end, each cell once.
  std::vector<char> can((pat.size() + 1) * columns, 0);
  can[pat.size() * columns + text.size()] = 1;
  // Each cell reads the row below and the cell to its right, so both loops must run downwards.
  for (std::size_t pi = pat.size(); pi-- > 0;) {
    const bool any = pat[pi] == "**";
    for (std::size_t si = text.size() + 1; si-- > 0;) {
      bool hit;
      if (any) {
        hit = can[(pi + 1) * columns + si] ||
              (si < text.size() && text[si] != ".." && can[pi * columns + si + 1]);
      } else {
        hit = si < text.size() && can[(pi + 1) * columns + si + 1] && match_segment(pat[pi], text[si]);
      }
      can[pi * columns + si] = hit;
    }
  }
  return can[0];
}

namespace {

// Closes a descriptor when the walk leaves it behind.
class WalkedFolder {
 public:
  explicit WalkedFolder(int fd) : fd_(fd) {}
  WalkedFolder(const WalkedFolder&) = delete;
  WalkedFolder& operator=(const WalkedFolder&) = delete;
  ~WalkedFolder() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Takes ownership of child. The parent can be closed at once, as the child's descriptor stands
  // on its own.
  void step(int child) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = child;
  }

 private:
  int fd_;
};

// The canonical text of what an open descriptor names: the kernel writes it out in one go.
std::optional<std::string> descriptor_path(int fd) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::string out(PathRules::kMaxPathBytes + 1, '\0');
  const ssize_t n = ::readlink(link.c_str(), out.data(), out.size());
  // The buffer is one byte larger than the limit, so a full one means the text may be cut off and
  // is refused. Names without a leading slash, such as those of pipes, are no paths.
  if (n <= 0 || static_cast<std::size_t>(n) >= out.size() || out.front() != '/') return std::nullopt;
  out.resize(static_cast<std::size_t>(n));
  return out;
}

}  // namespace

// If /tmp/l links to /data and holds no "new.pdf", "/tmp/l/new.pdf" gives "/data/new.pdf".
std::optional<std::string> canonical_through_ancestor(const std::string& path) {
  if (path.empty() || path.front() != '/' || path.size() > PathRules::kMaxPathBytes) return std::nullopt;
  std::vector<std::string_view> names;
  const std::string_view text(path);
  for (std::size_t i = 0; i < text.size();) {
    while (i < text.size() && text[i] == '/') ++i;
    std::size_t j = i;
    while (j < text.size() && text[j] != '/') ++j;
    // ".." is kept, unlike ".", because its meaning depends on where the links before it lead;
    // openat settles that.
    if (j > i && text.substr(i, j - i) != ".") names.push_back(text.substr(i, j - i));
    i = j;
  }
  if (names.size() > PathRules::kMaxComponents) return std::nullopt;
  // Walks down from the root one name at a time, each opened below the last and following links
  // as resolving does, until a name cannot be opened: the work grows with the path's length.
  WalkedFolder at(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (at.get() < 0) return std::nullopt;
  std::size_t resolved = 0;
  std::string prefix;
  for (; resolved < names.size(); ++resolved) {
    const std::string name(names[resolved]);
    const int child = ::openat(at.get(), name.c_str(), O_PATH | O_CLOEXEC);
    // Any failure ends the walk, not just a missing name; a regular file in the middle also stops
    // it at the next name.
    if (child < 0) break;
    at.step(child);
    prefix += '/';
    prefix += name;
  }
  std::optional<std::string> out = descriptor_path(at.get());
  if (!out) {
    // Without /proc the resolved part is resolved once more by its text.
    char* real = ::realpath(prefix.empty() ? "/" : prefix.c_str(), nullptr);
    if (!real) return std::nullopt;
    out = std::string(real);
    std::free(real);
  }
  // The names left over are appended as written, so only the part before them is canonical.
  for (std::size_t i = resolved; i < names.size(); ++i) {
    if (out->back() != '/') *out += '/';
    *out += names[i];
  }
  return out;
}

}  // namespace pagewick
