// Opening a file by a path that must hold no link: the file opened is the file at that text, even
// while another program swaps a folder on the way for a link.
#pragma once

#include <string>

namespace pagewick {

enum class LinkFreeOpen { kernel, walk };

// Opens an absolute path without following any link on the way or at its end, as open(2) with
// flags would; -1 with errno set when it fails (ELOOP or ENOTDIR where a link stands). With O_PATH
// and O_NOFOLLOW a link at the end is opened itself. The kernel resolves the whole path in one call
// where it can (openat2 with RESOLVE_NO_SYMLINKS); otherwise the path is walked one folder at a
// time, each opened with O_NOFOLLOW | O_DIRECTORY. `how` picks the way, for tests.
int open_without_links(const std::string& path, int flags, LinkFreeOpen how = LinkFreeOpen::kernel);

}  // namespace pagewick
