#include "core/wire_json.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace pagewick {
namespace {

// A path's bytes go to the page and come back exactly, whether or not they are UTF-8.
TEST(WireJson, BytePathsRoundTripExactly) {
  const std::string paths[] = {
      "/home/u/\xE6\x96\x87\xE6\xA1\xA3.pdf",            // UTF-8
      "/home/u/\xD6\xD0\xCE\xC4.pdf",                    // GBK, not UTF-8
      "/a/\xED\xA0\x80/\xC0\xAF/\xF5\x80\x80\x80/\xFF",  // surrogate, overlong, beyond U+10FFFF
      "/a/\"\\\x01\x7F\xE2\x80\xA8/\xF0\x9F\x93\x84",
      "/\xE6\x96",  // escapes, U+2028, emoji, cut off
  };
  for (const auto& path : paths) {
    const std::string text = dump_wire_json({{"path", path}});
    auto back = parse_wire_json(text);
    ASSERT_TRUE(back.ok()) << text;
    EXPECT_EQ((*back)["path"].get<std::string>(), path) << text;
    // What the page gets is valid UTF-8 (the lone surrogates are escapes, which JSON.parse takes).
    EXPECT_EQ(display_text(text), text);
  }
  EXPECT_EQ(dump_wire_json("\xD6\xD0"), R"("\udcd6\udcd0")");
  EXPECT_EQ(display_text("/\xD6\xD0.pdf"), "/\xEF\xBF\xBD\xEF\xBF\xBD.pdf");
}

// What JSON.stringify writes for page strings, lone surrogates included, parses back to bytes;
// anything else that is not JSON is refused.
TEST(WireJson, ParsesPageTextAndRefusesMalformedText) {
  const std::pair<const char*, const char*> good[] = {
      {R"("\udcd6\udcd0")", "\xD6\xD0"},
      {R"("\ud83d\udcc4")", "\xF0\x9F\x93\x84"},
      {R"("a\u0000b")", "a\0b"},
      {R"("\/\b\f\n\r\t")", "/\b\f\n\r\t"},
  };
  for (const auto& [text, bytes] : good) {
    auto r = parse_wire_json(text);
    ASSERT_TRUE(r.ok()) << text;
    EXPECT_EQ(r->get<std::string>(),
              std::string(bytes, text == std::string(R"("a\u0000b")") ? 3 : std::strlen(bytes)));
  }
  EXPECT_EQ(*parse_wire_json(R"({"a":[1,-2.5e3,true,false,null],"a":2})"), nlohmann::json({{"a", 2}}));
  for (const char* bad :
       {"", "{", "[1,]", "{\"a\" 1}", "01", "1.", "-", "\"\\ud800\"", "\"\\udc10\"", "\"\\ud800\\u0041\"",
        "\"\\x\"", "\"\x01\"", "\"\xFF\"", "tru", "{} {}", "\"\\u12G4\"", "1e999", "-1e400"}) {
    const auto r = parse_wire_json(bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.failure().status, Status::bad_request);
  }
  EXPECT_FALSE(parse_wire_json(std::string(20, '['), WireLimits{64, 8}).ok());
  EXPECT_TRUE(parse_wire_json("[[[[]]]]", WireLimits{64, 8}).ok());
  EXPECT_FALSE(parse_wire_json(std::string(65, ' ') + "1", WireLimits{64, 8}).ok());
}

}  // namespace
}  // namespace pagewick
