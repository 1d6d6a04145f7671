#include "core/confined_open.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <thread>

#include "core/commands.hpp"
#include "test_support.hpp"

namespace pagewick {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::string read_all(int fd) {
  char buffer[64];
  const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

class OpenWithoutLinks : public ::testing::TestWithParam<LinkFreeOpen> {};

TEST_P(OpenWithoutLinks, OpensRealPathsAndRefusesALinkAnywhere) {
  TempDir dir;
  dir.write("real/sub/a.pdf", "inside");
  fs::create_directory_symlink(dir / "real", dir / "link");
  fs::create_symlink(dir / "real/sub/a.pdf", dir / "real/last.pdf");

  const int fd = open_without_links(dir / "real/sub/a.pdf", O_RDONLY, GetParam());
  ASSERT_GE(fd, 0);
  EXPECT_EQ(read_all(fd), "inside");
  ::close(fd);

  const std::pair<std::string, int> refused[] = {
      {dir / "link/sub/a.pdf", O_RDONLY},  // a link on the way
      {dir / "real/last.pdf", O_RDONLY},   // a link at the end
      {dir / "link/sub/a.pdf", O_PATH | O_NOFOLLOW},
  };
  for (const auto& [path, flags] : refused) {
    errno = 0;
    EXPECT_EQ(open_without_links(path, flags, GetParam()), -1) << path;
    EXPECT_TRUE(errno == ELOOP || errno == ENOTDIR) << path << ": " << errno;
  }
  // Asked for with O_PATH | O_NOFOLLOW, a link at the end is opened itself.
  const int link = open_without_links(dir / "real/last.pdf", O_PATH | O_NOFOLLOW, GetParam());
  ASSERT_GE(link, 0);
  struct stat st {};
  ASSERT_EQ(::fstat(link, &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ::close(link);

  errno = 0;
  EXPECT_EQ(open_without_links(dir / "real/missing.pdf", O_RDONLY, GetParam()), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(open_without_links("real/sub/a.pdf", O_RDONLY, GetParam()), -1);
}

INSTANTIATE_TEST_SUITE_P(BothWays, OpenWithoutLinks,
                         ::testing::Values(LinkFreeOpen::kernel, LinkFreeOpen::walk));

// Another program swaps a granted folder with a link to a folder outside the scope, as fast as it
// can, while the page reads a file below the granted folder: no read ever gets the outside bytes.
TEST(ReadScopeRace, AFolderSwappedForALinkNeverLeadsOutOfTheScope) {
  TempDir dir;
  dir.write("granted/d/secret.txt", "inside");
  dir.write("outside/secret.txt", "outside");
  fs::create_directory_symlink(dir / "outside", dir / "granted/swap");
  ReadScope scope(PathRules::posix(), {}, {}, canonical_through_ancestor);
  ASSERT_TRUE(scope.grant_folder(dir / "granted/d"));

  const std::string folder = dir / "granted/d";
  const std::string link = dir / "granted/swap";
  std::atomic<bool> stop{false};
  std::atomic<int> swaps{0};
  std::thread swapper([&] {
    while (!stop) {
      if (::renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
    }
  });
  int inside = 0, outside = 0;
  for (int i = 0; i < 20'000; ++i) {
    auto body = open_admitted(scope, dir / "granted/d/secret.txt");
    if (!body) continue;
    (read_all(body->fd()) == "outside" ? outside : inside)++;
  }
  stop = true;
  swapper.join();
  EXPECT_GT(swaps.load(), 0);
  EXPECT_GT(inside, 0);
  EXPECT_EQ(outside, 0);
}

}  // namespace
}  // namespace pagewick
