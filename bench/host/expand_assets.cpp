// Expansion time of the largest embedded asset, as the scheme handler pays it on every request.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "core/assets.hpp"
#include "core/expanded_assets.hpp"

// Picks the entry that expands to the most bytes, then times 21 complete requests for it through
// serve_asset, from URL resolution to the finished body, and prints the spread and the table's
// stored size. An empty table or a failed request ends the run with exit code 1.
int main() {
  const auto table = pagewick::embedded_assets();
  const auto entries = table.entries();
  if (entries.empty()) return 1;
  const auto* largest = &entries[0];
  std::size_t largest_expanded = 0;
  for (const auto& e : entries) {
    const auto bytes = pagewick::expand(e);
    // Expanded bytes decide, so a small but highly compressed entry can win; entries that fail to
    // expand are passed over.
    if (bytes && bytes->size() > largest_expanded) {
      largest_expanded = bytes->size();
      largest = &e;
    }
  }
  std::vector<double> ms;
  for (int i = 0; i < 21; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    pagewick::ExpandedAssets expanded;  // held by nothing else: every run expands anew
    const auto bytes = pagewick::serve_asset(
        table, expanded, std::string("pagewick://localhost") + largest->key, "pagewick://localhost");
    const auto t1 = std::chrono::steady_clock::now();
    if (!bytes) return 1;
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("largest asset: %s, %zu bytes stored, %zu bytes expanded\n", largest->key, largest->size,
              largest_expanded);
  // With 21 sorted runs, 21 / 2 gives index 10, which has ten runs on either side.
  std::printf("expansion per request: median %.2f ms (min %.2f, max %.2f, 21 runs)\n", ms[ms.size() / 2],
              ms.front(), ms.back());
  std::size_t stored = 0;
  for (const auto& e : entries) stored += e.size;
  std::printf("table: %zu entries, %zu bytes stored\n", entries.size(), stored);
  return 0;
}
