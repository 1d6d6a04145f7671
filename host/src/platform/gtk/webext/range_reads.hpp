// Range reads of a held file, offered to the bridge script beside the whole-file read.
#pragma once

#include <webkit2/webkit-web-extension.h>

namespace pagewick::gtk {

// The page-world names under which the reads are offered; the bridge script takes them at document
// start and deletes them before any page script runs.
inline constexpr const char* kRangeOpenName = "__pagewickOpenRanges";
inline constexpr const char* kRangeReadName = "__pagewickReadRange";
inline constexpr const char* kRangeCloseName = "__pagewickCloseRanges";
inline constexpr const char* kRangeDigestName = "__pagewickDigestRanges";

// Defines the four functions in the top frame's context of the app's page (see range_reads.cpp).
void define_range_reads(JSCContext* context, WebKitWebPage* page);

}  // namespace pagewick::gtk
