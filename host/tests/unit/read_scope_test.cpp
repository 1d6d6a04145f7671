/*
 * Checks which paths a ReadScope lets through, using real folders and links in a temporary
 * directory. A scope is built from path rules, folders open from the start, folders that stay
 * closed, and a function that resolves links; grants then widen it while it runs. Requests are
 * judged by their rebuilt and resolved form, and the closed folders win over both the initial
 * folders and later grants.
 */
#include "core/read_scope.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "test_support.hpp"

namespace pagewick {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The program's folders inside a temporary home: config, data (also local data), cache, and the
// web view profile inside local data.
struct Scope {
  // Has to stay ahead of the other members: the strings below are built from it, and members are
  // initialised in the order they are declared.
  TempDir dir;
  std::string config = dir / "config/com.norvath.pagewick";
  std::string data = dir / "data/com.norvath.pagewick";
  std::string cache = dir / "cache/com.norvath.pagewick";
  std::string profile = data + "/EBWebView";
  ReadScope scope{
      PathRules::posix(), {config, data, cache, data + "/logs"}, {profile}, canonical_through_ancestor};
};

TEST(ReadScope, AdmitsTheProgramFoldersButNotTheWebViewProfile) {
  Scope s;
  const std::string history = s.dir.write("data/com.norvath.pagewick/EBWebView/IndexedDB/db.sqlite3");
  EXPECT_TRUE(s.scope.admits(s.data));
  EXPECT_TRUE(s.scope.admits(s.data + "/notes.txt"));
  EXPECT_TRUE(s.scope.admits(s.config + "/a/b/c.json"));
  EXPECT_TRUE(s.scope.admits(s.cache + "/x"));
  EXPECT_FALSE(s.scope.admits(history));
  EXPECT_FALSE(s.scope.admits(s.profile));
  EXPECT_FALSE(s.scope.admits(s.profile + "//IndexedDB/./db.sqlite3"));
  EXPECT_FALSE(s.scope.admits(s.dir / "data/other-app/file"));
  // This neighbour begins with the same text as the data folder. It is refused because folders are
  // compared by whole components, not as string prefixes.
  EXPECT_FALSE(s.scope.admits(s.dir / "data/com.norvath.pagewick-other/x"));
}

TEST(ReadScope, AdmitsNothingElseBeforeAGrant) {
  Scope s;
  const std::string doc = s.dir.write("docs/a.pdf");
  EXPECT_FALSE(s.scope.admits(doc));
  EXPECT_FALSE(s.scope.admits("/etc/passwd"));
  EXPECT_FALSE(s.scope.admits("relative/a.pdf"));
  EXPECT_FALSE(s.scope.admits(""));
  EXPECT_EQ(s.scope.runtime_size(), 0u);
}

TEST(ReadScope, AFileGrantAdmitsThatFileByAnySpellingOfItsComponentsOnly) {
  Scope s;
  const std::string doc = s.dir.write("docs/a.pdf");
  s.dir.write("docs/b.pdf");
  ASSERT_TRUE(s.scope.grant_file(doc));
  EXPECT_TRUE(s.scope.admits(doc));
  EXPECT_TRUE(s.scope.admits(s.dir / "docs//./a.pdf"));
  EXPECT_FALSE(s.scope.admits(s.dir / "docs/b.pdf"));
  EXPECT_FALSE(s.scope.admits(s.dir / "docs"));
  EXPECT_FALSE(s.scope.admits(s.dir / "docs/a.pdf/x"));
}

TEST(ReadScope, BracketsInAGrantedNameAreNotACharacterClass) {
  Scope s;
  const std::string doc = s.dir.write("docs/report[12].pdf");
  s.dir.write("docs/report1.pdf");
  ASSERT_TRUE(s.scope.grant_file(doc));
  EXPECT_TRUE(s.scope.admits(doc));
  // Read as a character class, [12] would let in both report1.pdf and report2.pdf.
  EXPECT_FALSE(s.scope.admits(s.dir / "docs/report1.pdf"));
  EXPECT_FALSE(s.scope.admits(s.dir / "docs/report2.pdf"));
}

TEST(ReadScope, APathGrantedBeforeItsFileExistsIsAdmittedOnceCreated) {
  Scope s;
  const std::string later = s.dir / "not-yet/sub/later.pdf";
  // The folders below the temporary one do not exist yet, so the grant rests on the resolved part
  // that does exist, with the rest appended. Creating real folders later gives the same text, and
  // no second grant is needed.
  ASSERT_TRUE(s.scope.grant_file(later));
  EXPECT_TRUE(s.scope.admits(later));
  s.dir.write("not-yet/sub/later.pdf");
  EXPECT_TRUE(s.scope.admits(later));
}

TEST(ReadScope, GrantingTwiceChangesNothingAndARelativePathFails) {
  Scope s;
  const std::string doc = s.dir.write("docs/a.pdf");
  ASSERT_TRUE(s.scope.grant_file(doc));
  const auto size = s.scope.runtime_size();
  ASSERT_TRUE(s.scope.grant_file(doc));
  EXPECT_EQ(s.scope.runtime_size(), size);
  EXPECT_FALSE(s.scope.grant_file("docs/a.pdf"));
  EXPECT_FALSE(s.scope.grant_file(""));
  EXPECT_EQ(s.scope.runtime_size(), size);
}

TEST(ReadScope, AFolderGrantAdmitsEverythingBelowButAGrantNeverOpensTheProfile) {
  Scope s;
  const std::string deep = s.dir.write("drop/a/b/c.txt");
  ASSERT_TRUE(s.scope.grant_folder(s.dir / "drop"));
  EXPECT_TRUE(s.scope.admits(s.dir / "drop"));
  EXPECT_TRUE(s.scope.admits(deep));
  EXPECT_FALSE(s.scope.admits(s.dir / "dropped.txt"));

  const std::string secret = s.dir.write("data/com.norvath.pagewick/EBWebView/Cookies");
  // Granting inside the profile reports success, because the closed folders take effect when a
  // path is checked. A true result here is no promise that the path can be read.
  ASSERT_TRUE(s.scope.grant_file(secret));
  ASSERT_TRUE(s.scope.grant_folder(s.profile));
  EXPECT_FALSE(s.scope.admits(secret));
}

TEST(ReadScope, ALinkInsideAGrantedFolderDoesNotLeadOutOfIt) {
  Scope s;
  const std::string outside = s.dir.write("private/secret.txt");
  s.dir.write("drop/plain.txt");
  fs::create_directory_symlink(s.dir / "private", s.dir / "drop/escape");
  fs::create_symlink(outside, s.dir / "drop/secret-link.txt");
  ASSERT_TRUE(s.scope.grant_folder(s.dir / "drop"));
  EXPECT_TRUE(s.scope.admits(s.dir / "drop/plain.txt"));
  // The text lies below drop, but the link resolves to private/secret.txt, and that path matches
  // no grant.
  EXPECT_FALSE(s.scope.admits(s.dir / "drop/escape/secret.txt"));
  EXPECT_FALSE(s.scope.admits(s.dir / "drop/secret-link.txt"));
  EXPECT_FALSE(s.scope.admits(s.dir / "drop/../private/secret.txt"));
  EXPECT_FALSE(s.scope.admits(outside));
}

TEST(ReadScope, ALinkIntoTheProfileIsRefusedEvenInsideAGrantedFolder) {
  Scope s;
  s.dir.write("data/com.norvath.pagewick/EBWebView/Cookies");
  fs::create_directories(s.dir.path() / "drop");
  fs::create_directory_symlink(s.profile, s.dir / "drop/profile");
  ASSERT_TRUE(s.scope.grant_folder(s.dir / "drop"));
  // The link resolves into the data folder, which is open from the start, so leading out of drop
  // would not be enough to refuse it; the closed list does that.
  EXPECT_FALSE(s.scope.admits(s.dir / "drop/profile/Cookies"));
}

TEST(ReadScope, AFileGrantedThroughALinkStaysReadable) {
  Scope s;
  const std::string target = s.dir.write("real/a.pdf");
  fs::create_directories(s.dir.path() / "links");
  fs::create_symlink(target, s.dir / "links/a.pdf");
  ASSERT_TRUE(s.scope.grant_file(s.dir / "links/a.pdf"));
  // The grant has to cover the link's target, since a request through the link is judged by where
  // it leads.
  EXPECT_TRUE(s.scope.admits(s.dir / "links/a.pdf"));
  EXPECT_TRUE(s.scope.admits(target));
}

TEST(ReadScope, WindowsRulesAdmitTheVerbatimFormAndItsPlainForm) {
  // With a null resolver the paths are judged as text, so Windows rules can be tested on a host of
  // another kind.
  ReadScope scope(PathRules::windows(), {"C:\\Users\\u\\AppData\\Local\\com.norvath.pagewick"},
                  {"C:\\Users\\u\\AppData\\Local\\com.norvath.pagewick\\EBWebView"}, nullptr);
  ASSERT_TRUE(scope.grant_file("\\\\?\\C:\\Docs\\[draft] a.pdf"));
  EXPECT_TRUE(scope.admits("\\\\?\\C:\\Docs\\[draft] a.pdf"));
  EXPECT_TRUE(scope.admits("c:/docs//[DRAFT] A.pdf"));
  EXPECT_FALSE(scope.admits("C:\\Docs\\d a.pdf"));
  EXPECT_TRUE(scope.admits("C:\\Users\\u\\AppData\\Local\\com.norvath.pagewick\\x.json"));
  // The closed folder is matched without regard to letter case as well; otherwise ebwebview would
  // be admitted through its open parent folder.
  EXPECT_FALSE(scope.admits("C:\\Users\\u\\AppData\\Local\\com.norvath.pagewick\\ebwebview\\Default\\x"));
}

TEST(ReadScope, GrantsAndChecksFromSeveralThreadsSeeWholeEntries) {
  Scope s;
  std::vector<std::string> paths;
  for (int i = 0; i < 64; ++i) paths.push_back(s.dir / ("docs/f" + std::to_string(i) + ".pdf"));
  std::thread granter([&] {
    for (const auto& p : paths) s.scope.grant_file(p);
  });
  std::thread checker([&] {
    for (int round = 0; round < 4; ++round) {
      // The answer is dropped on purpose: a check may come before or after the grant of the same
      // path, so either result is right until both threads are joined.
      for (const auto& p : paths) (void)s.scope.admits(p);
    }
  });
  granter.join();
  checker.join();
  for (const auto& p : paths) EXPECT_TRUE(s.scope.admits(p)) << p;
}

// A missing folder followed by ".." must not let the unresolved rest climb out of the program's
// folders, to the system or into the web view's profile.
TEST(ReadScope, ParentSegmentsAfterAMissingFolderAreRefused) {
  Scope s;
  const std::string cookies = s.dir.write("data/com.norvath.pagewick/EBWebView/Cookies");
  std::string climb = s.data + "/nonexist";
  // Extra parent steps stay at the root, so the count need only reach the depth of the folder, not
  // equal it.
  for (int i = 0; i < 12; ++i) climb += "/..";
  EXPECT_FALSE(s.scope.admits(climb + "/etc/passwd"));
  EXPECT_FALSE(s.scope.admits(s.data + "/nonexist/../EBWebView/Cookies"));
  EXPECT_FALSE(s.scope.admits(s.data + "/nonexist/../../com.norvath.pagewick/EBWebView/Cookies"));
  EXPECT_FALSE(s.scope.resolve(s.data + "/nonexist/../x.json"));
  EXPECT_FALSE(s.scope.grant_file(s.data + "/nonexist/../../../a.pdf"));
  EXPECT_TRUE(s.scope.admits(s.data + "/nonexist/x.json"));
  EXPECT_FALSE(s.scope.admits(cookies));
}

// The path opened is the checked, resolved one: a link's own text is never what gets opened.
TEST(ReadScope, ResolvesAnAdmittedPathToTheFileThatWasChecked) {
  Scope s;
  const std::string target = s.dir.write("real/a.pdf");
  fs::create_directories(s.dir.path() / "links");
  fs::create_symlink(target, s.dir / "links/a.pdf");
  ASSERT_TRUE(s.scope.grant_file(s.dir / "links/a.pdf"));
  // Both the link and the doubled slash are gone from the result, so a caller that opens it works
  // with the target's own path.
  EXPECT_EQ(s.scope.resolve(s.dir / "links//a.pdf"), std::optional<std::string>(target));
  EXPECT_EQ(s.scope.resolve(s.data + "/./x.json"), std::optional<std::string>(s.data + "/x.json"));
}

TEST(ReadScope, ManyFileGrantsStayExactAndFolderGrantsStayPatterns) {
  Scope s;
  for (int i = 0; i < 2000; ++i) s.scope.grant_file(s.dir / ("docs/[" + std::to_string(i) + "].pdf"));
  EXPECT_TRUE(s.scope.admits(s.dir / "docs/[1999].pdf"));
  // The grant for [1].pdf is among the 2,000, and as an unescaped pattern it would match this
  // name.
  EXPECT_FALSE(s.scope.admits(s.dir / "docs/1.pdf"));
  EXPECT_FALSE(s.scope.admits(s.dir / "docs/[2000].pdf"));
  ReadScope windows(PathRules::windows(), {}, {}, nullptr);
  windows.grant_file("C:\\Docs\\A.pdf");
  // File grants still have to ignore letter case and separator kind under Windows rules, however
  // they are looked up.
  EXPECT_TRUE(windows.admits("c:/docs/a.PDF"));
}

}  // namespace
}  // namespace pagewick
