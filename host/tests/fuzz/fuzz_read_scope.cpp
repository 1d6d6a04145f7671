// The read scope over a real folder tree with links: whatever page script grants itself with
// remember_open_paths, nothing it reads or checks resolves into the secret folder or the web view
// profile, and the file opened is the file that was checked.
#include <sys/stat.h>

#include "core/commands.hpp"
#include "fuzz_support.hpp"
#include "fuzz_tree.hpp"

using namespace pagewick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto& tree = fuzz::Tree::get();
  ReadScope scope(PathRules::posix(), {tree.data}, {tree.profile}, canonical_through_ancestor);
  grant_dropped_paths(scope, {tree.docs});  // the user dropped the docs folder
  fuzz::Parts parts(data, size);
  for (int step = 0; step < 8; ++step) {
    const std::uint8_t op = parts.byte();
    const std::string path = tree.path(parts.next());
    switch (op % 3) {
      case 0:
        remember_open_paths(scope, {path});
        break;
      case 1: {
        const auto resolved = scope.resolve(path);
        if (resolved && tree.forbidden(*resolved))
          fuzz::broken("nothing resolves into a forbidden folder", path);
        if (auto exists = path_exists(scope, path); exists.ok() != resolved.has_value()) {
          fuzz::broken("path_exists answers for admitted paths only", path);
        }
        break;
      }
      default: {
        auto body = open_admitted(scope, path);
        if (!body) break;
        const auto resolved = scope.resolve(path);
        struct stat opened {
        }, checked{};
        if (!resolved || ::fstat(body->fd(), &opened) != 0 || ::stat(resolved->c_str(), &checked) != 0 ||
            opened.st_ino != checked.st_ino || opened.st_dev != checked.st_dev) {
          fuzz::broken("the file opened is the file checked", path);
        }
        if (tree.forbidden(*resolved)) fuzz::broken("nothing opened lies in a forbidden folder", path);
        break;
      }
    }
  }
  return 0;
}
