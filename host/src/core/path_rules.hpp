// Path text rules that differ between platforms (separators, roots, the verbatim prefix, letter
// case), written once for both rule sets so either can be tested on any machine.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pagewick {

class PathRules {
 public:
  // The longest path text taken (PATH_MAX less its NUL) and the most components: anything longer
  // is refused before any work is done on it.
  static constexpr std::size_t kMaxPathBytes = 4095;
  static constexpr std::size_t kMaxComponents = 1024;

  static PathRules posix() { return PathRules(false); }
  static PathRules windows() { return PathRules(true); }
  static PathRules native();

  char separator() const { return windows_ ? '\\' : '/'; }
  bool is_separator(char c) const { return c == '/' || (windows_ && c == '\\'); }

  // The absolute path rebuilt from its components: repeated and trailing separators and "."
  // segments drop out and every separator becomes the platform's. nullopt for a relative path, a
  // path holding NUL, one with a ".." segment (what ".." names depends on the links before it, so
  // such a path is refused rather than guessed at), or one above the length or component limits.
  // Rebuilding a rebuilt path changes nothing.
  std::optional<std::string> rebuild(std::string_view path) const;

  // "\\?\C:\x" without its verbatim prefix ("C:\x"); nullopt when the path has no such prefix.
  std::optional<std::string> strip_verbatim(std::string_view path) const;

  // A glob pattern that matches exactly this text: "*", "?", "[" and "]" are bracketed.
  static std::string escape(std::string_view text);

  // The pattern for a folder and everything below it at any depth.
  std::string folder_pattern(std::string_view rebuilt_folder) const;

  // Glob match of a rebuilt path: "*" and "?" within one segment, "[...]" classes ("[!...]"
  // negated), "**" as a whole segment for any number of segments other than "..". Takes time in
  // proportion to the pattern's segments times the path's, however many "**" there are.
  bool matches(std::string_view pattern, std::string_view path) const;

 private:
  explicit PathRules(bool windows) : windows_(windows) {}
  std::vector<std::string_view> segments(std::string_view text) const;
  bool match_segment(std::string_view pattern, std::string_view text) const;
  bool same_char(unsigned char a, unsigned char b) const;

  bool windows_;
};

// The canonical form of an absolute path on this machine (links resolved): for a path that does
// not exist, the canonical form of its nearest existing ancestor with the remaining components
// appended. nullopt when no ancestor can be resolved or the path is above the limits. Takes time
// in proportion to the path's length.
std::optional<std::string> canonical_through_ancestor(const std::string& path);

}  // namespace pagewick
