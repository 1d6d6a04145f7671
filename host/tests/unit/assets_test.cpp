/*
 * Runs the path of an asset request: the address is reduced to a lookup path, the path is matched
 * to a table entry with fallbacks, and the entry's Brotli bytes are expanded into a response body.
 * The fixture compresses a small set of texts and builds a table over them, so expanded bytes can
 * be compared with their source. Bodies are shared through ExpandedAssets only while some response
 * still holds them, which the tests observe through pointer equality and the held count.
 */
#include "core/assets.hpp"
#include "core/expanded_assets.hpp"

#include <gtest/gtest.h>

#include <map>

#include "test_support.hpp"

namespace pagewick {
namespace {

constexpr const char* kOrigin = "pagewick://localhost";

// A table like the interface build's, with one page reachable only through ".html" and one only
// through "/index.html", to tell the fallback steps apart.
class AssetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sources_ = {{"/app-icon.svg", "<svg/>"},
                {"/assets/index-A1.js", "console.log(1)"},
                {"/assets/index-B2.css", "body{}"},
                {"/assets/pdf.worker-C3.mjs", "self.onmessage=()=>{}"},
                {"/docs.html", "<p>docs</p>"},
                {"/guide/index.html", "<p>guide</p>"},
                {"/index.html", "<!doctype html><div id=app></div>"}};
    // The entries point into the other two containers, so packing finishes before the first
    // pointer is taken. Both loops walk the same map and therefore see the same key order, which
    // is what lets index i pair a key with its compressed bytes.
    for (const auto& [key, text] : sources_) packed_.push_back(testing::brotli(text));
    std::size_t i = 0;
    for (const auto& [key, text] : sources_) {
      entries_.push_back({key.c_str(), packed_[i].data(), packed_[i].size()});
      ++i;
    }
  }
  AssetTable table() const { return AssetTable(entries_); }

  // Owns the key texts that entries_ points to; a map node stays in place when other keys are
  // inserted, but erasing an entry would leave its key pointer dangling.
  std::map<std::string, std::string> sources_;
  std::vector<std::vector<unsigned char>> packed_;
  std::vector<AssetEntry> entries_;
};

TEST_F(AssetsTest, ResolvesRequestsLikeTheEntryDocumentFallback) {
  // The cases separate the lookup steps: "/docs" is found by adding ".html", "/guide" by adding
  // "/index.html", and "/about" matches nothing and gets the entry document. A foreign origin gets
  // the entry document as well, and "localhostx" shows that sharing a prefix with the origin is
  // not enough.
  const struct {
    const char* url;
    const char* key;
  } cases[] = {
      {"pagewick://localhost", "/index.html"},
      {"pagewick://localhost/", "/index.html"},
      {"pagewick://localhost/index.html", "/index.html"},
      {"pagewick://localhost/about", "/index.html"},
      {"pagewick://localhost/assets/pdf.worker-C3.mjs?v=3", "/assets/pdf.worker-C3.mjs"},
      {"pagewick://localhost/app%2Dicon.svg", "/app-icon.svg"},
      {"pagewick://localhost/app-icon.svg/", "/app-icon.svg"},
      {"pagewick://localhost/app-icon.svg#top", "/app-icon.svg"},
      {"pagewick://localhost/docs", "/docs.html"},
      {"pagewick://localhost/guide", "/guide/index.html"},
      {"pagewick://localhost/guide/", "/guide/index.html"},
      {"pagewick://localhost/%FF", "/index.html"},
      {"https://example.com/app-icon.svg", "/index.html"},
      {"pagewick://localhostx/app-icon.svg", "/index.html"},
  };
  const AssetTable t = table();
  for (const auto& c : cases) {
    const AssetEntry* e = resolve_asset(t, c.url, kOrigin);
    ASSERT_NE(e, nullptr) << c.url;
    EXPECT_STREQ(e->key, c.key) << c.url;
  }
}

TEST(RequestPath, DecodesPercentEscapesAndReplacesInvalidUtf8) {
  EXPECT_EQ(request_path("pagewick://localhost/a%2Db", kOrigin), "/a-b");
  EXPECT_EQ(request_path("pagewick://localhost/%E6%96%87.pdf", kOrigin), "/\xE6\x96\x87.pdf");
  EXPECT_EQ(request_path("pagewick://localhost/a%FFb", kOrigin),
            "/a\xEF\xBF\xBD"
            "b");
  // A cut-off sequence gives one replacement character per byte, so the two bytes E6 96 become two
  // of them.
  EXPECT_EQ(request_path("pagewick://localhost/%E6%96", kOrigin), "/\xEF\xBF\xBD\xEF\xBF\xBD");
  // A percent sign without two hex digits after it is kept as text.
  EXPECT_EQ(request_path("pagewick://localhost/100%", kOrigin), "/100%");
  // Only one trailing slash is removed, so "/a//" becomes "/a/".
  EXPECT_EQ(request_path("pagewick://localhost/a//", kOrigin), "/a/");
}

TEST(ContentType, FollowsTheExtensionTable) {
  // The last cases fix the edges: a dot in a folder name is not an extension, the comparison is
  // case sensitive, and an extension outside the table, even "png", gives the generic binary type.
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},
      {"/a/x.js", "text/javascript"},
      {"/a/w.mjs", "text/javascript"},
      {"/a/s.css", "text/css"},
      {"/app-icon.svg", "image/svg+xml"},
      {"/p.jpg", "image/jpeg"},
      {"/sample.pdf", "application/pdf"},
      {"/f.png", "application/octet-stream"},
      {"/pdfjs/cmaps/78-H.bcmap", "application/octet-stream"},
      {"/LICENSE", "application/octet-stream"},
      {"/a.b/c", "application/octet-stream"},
      {"/x.HTML", "application/octet-stream"},
  };
  for (const auto& [key, type] : cases) EXPECT_EQ(content_type_for(key), type) << key;
}

// A flood of requests for one asset holds one expansion, and nothing stays expanded at rest.
TEST_F(AssetsTest, RequestsInFlightShareOneExpansionAndNoneIsKeptAfterThem) {
  const AssetTable t = table();
  ExpandedAssets expanded;
  // The two addresses differ by a query, yet both lead to the same entry and must share its
  // expansion.
  auto first = serve_asset(t, expanded, "pagewick://localhost/assets/pdf.worker-C3.mjs?x", kOrigin);
  auto second = serve_asset(t, expanded, "pagewick://localhost/assets/pdf.worker-C3.mjs", kOrigin);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->status, 200);
  EXPECT_EQ(std::string(first->body->begin(), first->body->end()), sources_["/assets/pdf.worker-C3.mjs"]);
  EXPECT_EQ(first->body.get(), second->body.get());
  EXPECT_EQ(expanded.held(), 1u);
  const std::vector<std::pair<std::string, std::string>> headers{
      {"Content-Type", "text/javascript"}, {"Access-Control-Allow-Origin", "pagewick://localhost"}};
  EXPECT_EQ(first->headers, headers);
  // Dropping both responses releases the last owners of the body, so the count falls to zero; the
  // later request has to expand the asset again and must still get the full text.
  first.reset();
  second.reset();
  EXPECT_EQ(expanded.held(), 0u);
  auto again = serve_asset(t, expanded, "pagewick://localhost/assets/pdf.worker-C3.mjs", kOrigin);
  ASSERT_TRUE(again);
  EXPECT_EQ(std::string(again->body->begin(), again->body->end()), sources_["/assets/pdf.worker-C3.mjs"]);
}

TEST_F(AssetsTest, ExpandsEveryEntryToItsSource) {
  for (const auto& e : entries_) {
    auto bytes = expand(e);
    ASSERT_TRUE(bytes) << e.key;
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), sources_[e.key]);
  }
}

TEST(Assets, ExpandsAStreamLargerThanTheFirstGuessAndRefusesADamagedOne) {
  std::string big;
  // The letters advance by 15 places (7919 % 26), giving "a", "p", "e" and so on in a cycle of 26.
  // Such text compresses very well, so the 200,000 output bytes are far more than the packed size
  // suggests.
  for (int i = 0; i < 200000; ++i) big += static_cast<char>('a' + (i * 7919) % 26);
  const auto packed = testing::brotli(big);
  const auto bytes = expand({"/big.js", packed.data(), packed.size()});
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), big);

  // Half a stream is a valid beginning without an end, so expansion must report failure instead of
  // returning the bytes it got so far.
  const auto truncated = std::vector<unsigned char>(packed.begin(), packed.begin() + packed.size() / 2);
  EXPECT_FALSE(expand({"/big.js", truncated.data(), truncated.size()}));
}

// The fallback is itself a table entry, so without entries even the root address has no answer.
TEST(Assets, AnEmptyTableResolvesNothing) {
  const AssetTable t{std::span<const AssetEntry>{}};
  EXPECT_EQ(resolve_asset(t, "pagewick://localhost/", kOrigin), nullptr);
  ExpandedAssets expanded;
  EXPECT_FALSE(serve_asset(t, expanded, "pagewick://localhost/", kOrigin));
}

}  // namespace
}  // namespace pagewick
