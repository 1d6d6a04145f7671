/*
 * Checks how path text is brought to one fixed form and how glob patterns are matched against it,
 * under POSIX and Windows rules. A path is split into components and joined again, or refused with
 * an empty optional; escaping turns a literal name into a pattern for the matcher. The PathRules
 * tests work on text alone, while the canonical path tests at the end need real folders and links,
 * which they make in a temporary directory.
 */
#include "core/path_rules.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.hpp"

namespace pagewick {
namespace {

using testing::TempDir;

TEST(PathRules, RebuildsPosixPathsFromTheirComponents) {
  const auto rules = PathRules::posix();
  const std::pair<const char*, const char*> cases[] = {
      {"/home/u/a.pdf", "/home/u/a.pdf"},
      {"//home///u/./a.pdf", "/home/u/a.pdf"},
      {"/home/u/", "/home/u"},
      {"/", "/"},
      {"/a\\b", "/a\\b"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(rules.rebuild(in), std::optional<std::string>(out)) << in;
  for (const char* relative : {"", "a.pdf", "./a.pdf", "~/a.pdf"}) EXPECT_FALSE(rules.rebuild(relative));
}

// What ".." names depends on the links before it, and a NUL ends the text the file system sees:
// both are refused rather than passed on to be interpreted differently later.
TEST(PathRules, RefusesParentSegmentsAndNul) {
  const auto posix = PathRules::posix();
  const auto windows = PathRules::windows();
  for (const char* path : {"/a/../b", "/..", "/a/nonexist/../../etc/passwd", "/a/b/.."}) {
    EXPECT_FALSE(posix.rebuild(path)) << path;
  }
  // The explicit length of 20 keeps the 15 bytes before the NUL, the NUL itself and the 4 bytes
  // after it. Without it the string would end at the NUL and be an acceptable path.
  EXPECT_FALSE(posix.rebuild(std::string("/etc/os-release\0.pdf", 20)));
  EXPECT_FALSE(windows.rebuild("C:\\a\\..\\b"));
  EXPECT_TRUE(posix.rebuild("/a/..b/c.."));
}

// Rebuilding a rebuilt path changes nothing, also for roots spelled with mixed separators.
TEST(PathRules, RebuildingIsIdempotent) {
  const auto windows = PathRules::windows();
  for (const char* path : {"/\\\\?\\unc", "\\/?/unc/x", "/\\.\\C:\\x", "\\\\?\\unc\\", "//?/UNC/s/x",
                           "\\\\srv\\share", "C:/", "\\\\?\\C:"}) {
    const auto once = windows.rebuild(path);
    if (!once) continue;
    EXPECT_EQ(windows.rebuild(*once), once) << path;
  }
  // The loop passes over refusals silently, so the refusal of its first entry is stated outright.
  EXPECT_FALSE(windows.rebuild("/\\\\?\\unc"));
}

TEST(PathRules, RebuildsWindowsPathsWithTheirRoots) {
  const auto rules = PathRules::windows();
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\Users\\u\\a.pdf", "C:\\Users\\u\\a.pdf"},
      {"C:/Users//u/./a.pdf", "C:\\Users\\u\\a.pdf"},
      {"C:\\", "C:\\"},
      {"\\\\?\\C:\\Docs\\a.pdf", "\\\\?\\C:\\Docs\\a.pdf"},
      {"\\\\server\\share\\x\\a.pdf", "\\\\server\\share\\x\\a.pdf"},
      {"//server/share/x/", "\\\\server\\share\\x"},
      {"\\\\?\\UNC\\server\\share\\a.pdf", "\\\\?\\UNC\\server\\share\\a.pdf"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(rules.rebuild(in), std::optional<std::string>(out)) << in;
  // Absolute means a complete root here: C:a.pdf depends on the drive's current folder, \a.pdf on
  // the current drive, \\server lacks its share, and \\?\x has neither a drive nor UNC after the
  // prefix.
  for (const char* relative : {"a.pdf", "C:a.pdf", "\\a.pdf", "\\\\server", "\\\\?\\x"}) {
    EXPECT_FALSE(rules.rebuild(relative)) << relative;
  }
}

TEST(PathRules, StripsOnlyADriveVerbatimPrefix) {
  const auto win = PathRules::windows();
  EXPECT_EQ(win.strip_verbatim("\\\\?\\C:\\Docs\\a.pdf"), std::optional<std::string>("C:\\Docs\\a.pdf"));
  // Cutting the prefix here would leave UNC\server\share\a.pdf, which is a relative path, so the
  // result is empty instead.
  EXPECT_FALSE(win.strip_verbatim("\\\\?\\UNC\\server\\share\\a.pdf"));
  EXPECT_FALSE(win.strip_verbatim("C:\\Docs\\a.pdf"));
  EXPECT_FALSE(PathRules::posix().strip_verbatim("\\\\?\\C:\\Docs"));
}

TEST(PathRules, GlobStarsStayWithinASegmentAndDoubleStarsCrossThem) {
  const auto rules = PathRules::posix();
  const struct {
    const char* pattern;
    const char* path;
    bool hit;
  } cases[] = {
      {"/a/*.pdf", "/a/x.pdf", true},
      {"/a/*.pdf", "/a/b/x.pdf", false},
      {"/a/*", "/a", false},
      {"/a/**", "/a", true},
      {"/a/**", "/a/b/c/d.pdf", true},
      {"/a/**/d.pdf", "/a/d.pdf", true},
      {"/a/**/d.pdf", "/a/b/c/d.pdf", true},
      {"/a/**/d.pdf", "/a/b/c/e.pdf", false},
      {"/a/?.pdf", "/a/x.pdf", true},
      {"/a/?.pdf", "/a/\xE6\x96\x87.pdf", true},
      {"/a/?.pdf", "/a/xy.pdf", false},
      {"/a/[xy].pdf", "/a/y.pdf", true},
      {"/a/[!xy].pdf", "/a/y.pdf", false},
      {"/a/[a-c].pdf", "/a/b.pdf", true},
      {"/a/X.pdf", "/a/x.pdf", false},
      {"/**", "/anything/at/all", true},
      {"/a/**", "/a/../etc/passwd", false},
      {"/a/**/x", "/a/b/../x", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rules.matches(c.pattern, c.path), c.hit) << c.pattern << " " << c.path;
}

TEST(PathRules, EscapedPatternsMatchOnlyTheirOwnText) {
  const auto rules = PathRules::posix();
  const std::string name = "/d/report [1] *final?.pdf";
  const std::string pattern = PathRules::escape(name);
  EXPECT_EQ(pattern, "/d/report [[]1[]] [*]final[?].pdf");
  EXPECT_TRUE(rules.matches(pattern, name));
  // Used as a pattern without escaping, the name would match this path: [1] takes the 1, the star
  // takes the first x and the question mark the last.
  EXPECT_FALSE(rules.matches(pattern, "/d/report 1 xfinalx.pdf"));
  EXPECT_FALSE(rules.matches(PathRules::escape("/d/a[1].pdf"), "/d/a1.pdf"));
  EXPECT_EQ(rules.folder_pattern("/"), "/**");
  EXPECT_EQ(rules.folder_pattern("/d/[x]"), "/d/[[]x[]]/**");
}

TEST(PathRules, WindowsMatchingIgnoresLetterCaseAndSeparatorKind) {
  const auto win = PathRules::windows();
  EXPECT_TRUE(win.matches("C:\\Docs\\**", "c:\\docs\\Sub\\A.PDF"));
  EXPECT_TRUE(win.matches("C:\\Docs\\a.pdf", "C:/Docs/A.pdf"));
  EXPECT_TRUE(win.matches(PathRules::escape("C:\\D\\[a].pdf"), "c:\\d\\[A].PDF"));
  EXPECT_FALSE(win.matches(PathRules::escape("C:\\D\\[a].pdf"), "C:\\D\\a.pdf"));
  EXPECT_FALSE(PathRules::posix().matches("/Docs/a.pdf", "/docs/a.pdf"));
}

// Several "**" against a long path: every split is tried once, not once per combination.
TEST(PathRules, ManyDoubleStarsMatchLongPaths) {
  const auto rules = PathRules::posix();
  std::string pattern;
  for (int i = 0; i < 8; ++i) pattern += "/**/s" + std::to_string(i);
  std::string near, hit;
  // The remainder by 7 yields s0 to s6 and never s7, so the first seven pairs of the pattern can
  // be placed in many ways before the search fails at s7. Retrying each combination would take far
  // too long.
  for (int i = 0; i < 40; ++i) near += "/s" + std::to_string(i % 7);
  hit = near + "/s7";
  EXPECT_FALSE(rules.matches(pattern + "/end", near));
  EXPECT_TRUE(rules.matches(pattern, hit));
}

// Paths above the limits are refused before any work is done on them, on both rule sets.
TEST(PathRules, RefusesPathsAboveTheLengthAndComponentLimits) {
  const std::string at_length = "/" + std::string(PathRules::kMaxPathBytes - 1, 'a');
  const std::string many_parts = [] {
    std::string p;
    for (std::size_t i = 0; i < PathRules::kMaxComponents; ++i) p += "/a";
    return p;
  }();
  for (const auto& rules : {PathRules::posix(), PathRules::windows()}) {
    const std::string root = rules.separator() == '/' ? "" : "C:";
    // With C: in front the text is two bytes too long, so it is cut back to the limit; the POSIX
    // text is already exact and stays whole.
    EXPECT_TRUE(rules.rebuild((root + at_length).substr(0, PathRules::kMaxPathBytes)));
    EXPECT_FALSE(rules.rebuild(root + at_length + "b"));
    // The drive does not use up a component: C: followed by kMaxComponents names still passes.
    EXPECT_TRUE(rules.rebuild(root + many_parts));
    EXPECT_FALSE(rules.rebuild(root + many_parts + "/a"));
    // Separators and "." segments count towards the length, not the components.
    EXPECT_TRUE(rules.rebuild(root + "/x" + std::string(3000, '/') + "/./y"));
    EXPECT_FALSE(rules.rebuild(root + std::string(64'000, '/') + "x"));
  }
}

TEST(CanonicalPath, ResolvesLinksAndAppendsWhatDoesNotExistYet) {
  TempDir dir;
  dir.write("real/file.pdf");
  std::filesystem::create_directory_symlink(dir / "real", dir / "link");
  // Expected results are spelled from the temporary folder's own path, so they hold only while
  // that path contains no link itself.
  const std::string real = dir / "real";
  const std::pair<std::string, std::string> cases[] = {
      {dir / "link/file.pdf", real + "/file.pdf"},
      {dir / "link/new/deeper.pdf", real + "/new/deeper.pdf"},
      // A file in the middle: its own canonical form with the rest appended.
      {dir / "link/file.pdf/x", real + "/file.pdf/x"},
      {dir / "link//./file.pdf", real + "/file.pdf"},
      {"/", "/"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(canonical_through_ancestor(path), expected) << path;
  EXPECT_FALSE(canonical_through_ancestor("relative/a.pdf"));
  EXPECT_FALSE(canonical_through_ancestor("/" + std::string(PathRules::kMaxPathBytes, 'a')));
}

// A deep tree that exists all the way down resolves to itself.
TEST(CanonicalPath, ResolvesADeepExistingTree) {
  TempDir dir;
  std::string deep = dir.path().string();
  for (int i = 0; i < 600; ++i) deep += "/d";
  std::filesystem::create_directories(deep);
  // Just the last name is missing, so the existing ancestor is more than 600 levels deep and has
  // to come back unchanged before the name is appended.
  EXPECT_EQ(canonical_through_ancestor(deep + "/missing.pdf"), deep + "/missing.pdf");
}

}  // namespace
}  // namespace pagewick
