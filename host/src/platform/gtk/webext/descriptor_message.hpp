// The message by which the web process asks the UI process for an open file descriptor: both ends
// of the read route agree on these names and GVariant types.
#pragma once

namespace pagewick::descriptor_message {

// Request: the bridge key and the path as the page sent them.
inline constexpr const char* kName = "pagewick.read-file";
inline constexpr const char* kRequestType = "(ss)";
// Reply: an HTTP-like status and an error text; on 200 the fd list holds the opened file.
inline constexpr const char* kReplyType = "(us)";

// The page-world name under which the extension offers the read; the bridge script takes it at
// document start and deletes it before any page script runs.
inline constexpr const char* kGlobalName = "__pagewickReadDescriptor";

}  // namespace pagewick::descriptor_message
