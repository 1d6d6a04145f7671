#include "core/bridge.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace pagewick {
namespace {

using nlohmann::json;
using testing::TempDir;

constexpr const char* kOrigin = "pagewick://localhost";
constexpr const char* kKey = "0123456789abcdefghij";

BridgeRequest post(const std::string& command, std::optional<std::string> key = kKey,
                   std::string body = "{}") {
  return {"POST", std::string(kOrigin) + "/__pagewick_bridge__/" + command, std::move(key), std::move(body)};
}

Result<RoutedCommand> route(const BridgeRequest& r, std::string_view label = "main") {
  return route_bridge_request(r, kOrigin, kKey, PermissionSet::for_main_window(), label);
}

ReadScope empty_scope() {
  return ReadScope(PathRules::posix(), {}, {}, canonical_through_ancestor);
}

TEST(BridgeKey, IsCheckedBeforeAnythingElse) {
  const struct {
    BridgeRequest request;
  } cases[] = {
      {post("read_file", std::nullopt)},
      {post("read_file", "")},
      {post("read_file", "0123456789abcdefghiJ")},
      {post("read_file", "0123456789abcdefghij0")},
      {post("no_such_command", "wrong", "not json")},
      {{"GET", "pagewick://localhost/__pagewick_bridge__/read_file", "bad", ""}},
  };
  for (const auto& c : cases) {
    const auto r = route(c.request);
    ASSERT_FALSE(r.ok()) << c.request.url;
    EXPECT_EQ(r.failure().status, Status::forbidden);
    EXPECT_EQ(r.failure().message, "missing or wrong bridge key");
  }
  EXPECT_FALSE(key_matches("", std::string_view("")));
  EXPECT_TRUE(key_matches(kKey, std::string_view(kKey)));
}

TEST(PermissionSet, AdmitsTheInterfaceCommandsAndRefusesEverythingElse) {
  for (const char* name :
       {"open_file_dialog", "read_file", "path_exists", "open_url", "close_window", "remember_open_paths"}) {
    const auto r = route(post(name));
    ASSERT_TRUE(r.ok()) << name;
    EXPECT_EQ(r->name, name);
  }
  for (const char* name : {"write_file", "remove", "READ_FILE", "", "read_file/x", "eval", "__proto__"}) {
    const auto r = route(post(name));
    ASSERT_FALSE(r.ok()) << name;
    EXPECT_EQ(r.failure().status, Status::forbidden) << name;
  }
  // Another window label gets only the program's own command.
  EXPECT_FALSE(route(post("read_file"), "other").ok());
  EXPECT_TRUE(route(post("remember_open_paths"), "other").ok());
}

TEST(BridgeRouting, RefusesABodyThatIsNotARecordAndAcceptsAnEmptyOne) {
  for (const char* body : {"not json", "[1,2]", "\"text\"", "{\"a\":"}) {
    const auto r = route(post("path_exists", kKey, body));
    ASSERT_FALSE(r.ok()) << body;
    EXPECT_EQ(r.failure().status, Status::bad_request) << body;
  }
  const auto r = route(post("close_window", kKey, ""));
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->fields.is_object());
  const auto fields = route(post("path_exists", kKey, R"({"path":"/a b/\u6587.pdf"})"));
  ASSERT_TRUE(fields.ok());
  EXPECT_EQ(*text_field(fields->fields, "path"), "/a b/\xE6\x96\x87.pdf");
}

TEST(RememberOpenPaths, RefusesArgumentsThatAreNotAListOfTexts) {
  for (const char* body : {R"({})", R"({"paths":null})", R"({"paths":"/a.pdf"})", R"({"paths":["/a.pdf",1]})",
                           R"({"paths":{"0":"/a.pdf"}})", R"({"path":["/a.pdf"]})"}) {
    const auto r = text_list_field(json::parse(body), "paths");
    ASSERT_FALSE(r.ok()) << body;
    EXPECT_EQ(r.failure().status, Status::bad_request) << body;
  }
  EXPECT_TRUE(text_list_field(json::parse(R"({"paths":[]})"), "paths").ok());
}

TEST(RememberOpenPaths, GrantsOnlyNonEmptyPdfPaths) {
  TempDir dir;
  const std::string pdf = dir.write("docs/a.pdf");
  const std::string upper = dir.write("docs/B.PDF");
  const std::string text = dir.write("docs/notes.txt");
  auto scope = empty_scope();

  remember_open_paths(scope, {});
  EXPECT_EQ(scope.runtime_size(), 0u);

  remember_open_paths(scope, {"", pdf, text, upper, "relative.pdf", dir / "docs/.pdf", dir / "ssh/id_rsa"});
  EXPECT_TRUE(scope.admits(pdf));
  EXPECT_TRUE(scope.admits(upper));
  EXPECT_FALSE(scope.admits(text));
  EXPECT_FALSE(scope.admits(dir / "ssh/id_rsa"));
  EXPECT_FALSE(scope.admits(dir / "docs/.pdf"));
}

TEST(ReadCommands, RefuseAnUngrantedPathAndNameIt) {
  TempDir dir;
  const std::string pdf = dir.write("a.pdf", "%PDF-1.4");
  auto scope = empty_scope();
  const auto read = admit_read(scope, pdf);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.failure().status, Status::forbidden);
  EXPECT_NE(read.failure().message.find(pdf), std::string::npos);
  EXPECT_FALSE(path_exists(scope, pdf).ok());

  remember_open_paths(scope, {pdf, dir / "gone.pdf"});
  EXPECT_EQ(*admit_read(scope, pdf), pdf);
  EXPECT_TRUE(*path_exists(scope, pdf));
  EXPECT_FALSE(*path_exists(scope, dir / "gone.pdf"));
}

TEST(DroppedPaths, AFolderIsGrantedWithEverythingBelowAndAFileAlone) {
  TempDir dir;
  const std::string inside = dir.write("folder/sub/x.pdf");
  const std::string file = dir.write("file.pdf");
  const std::string sibling = dir.write("sibling.pdf");
  auto scope = empty_scope();
  grant_dropped_paths(scope, {dir / "folder", file, dir / "missing"});
  EXPECT_TRUE(scope.admits(inside));
  EXPECT_TRUE(scope.admits(file));
  EXPECT_FALSE(scope.admits(sibling));
  EXPECT_TRUE(scope.admits(dir / "missing/anything"));
}

TEST(ChosenFile, IsGrantedBeforeTheAnswer) {
  TempDir dir;
  const std::string pdf = dir.write("chosen.pdf");
  auto scope = empty_scope();
  EXPECT_EQ(*grant_chosen_file(scope, pdf), pdf);
  EXPECT_TRUE(scope.admits(pdf));
  EXPECT_EQ(grant_chosen_file(scope, "not/absolute.pdf").failure().status, Status::failed);
}

TEST(UrlScope, AdmitsMailTelephoneAndWebAddressesOnly) {
  for (const char* url : {"mailto:a@b.c", "tel:+100", "http://example.com", "HTTPS://example.com/x"}) {
    EXPECT_TRUE(admit_url(url).ok()) << url;
  }
  for (const char* url : {"ftp://example.com/f", "file:///etc/passwd", "javascript:alert(1)", "",
                          "pagewick://localhost/", "https", ":https://x", "smb://host/share"}) {
    const auto r = admit_url(url);
    ASSERT_FALSE(r.ok()) << url;
    EXPECT_EQ(r.failure().status, Status::forbidden);
  }
}

TEST(BridgeScripts, CarryTheKeyAndQuotePayloadsSafely) {
  const std::string script = bridge_script(kKey, kOrigin);
  EXPECT_NE(script.find(std::string("\"key\":\"") + kKey + "\""), std::string::npos);
  EXPECT_NE(script.find("pagewick://localhost/__pagewick_bridge__/"), std::string::npos);
  const std::string event =
      event_script("drag-drop", {{"type", "drop"}, {"paths", {"/a\");alert(1);//.pdf"}}});
  EXPECT_NE(event.find(R"("/a\");alert(1);//.pdf")"), std::string::npos);
}

}  // namespace
}  // namespace pagewick

namespace pagewick {
namespace {

TEST(Navigation, KeepsTheViewOnTheAppOriginAndHandsOutExternalAddresses) {
  const struct {
    const char* uri;
    bool new_window;
    NavigationVerdict verdict;
  } cases[] = {
      {"pagewick://localhost/", false, NavigationVerdict::allow},
      {"pagewick://localhost", false, NavigationVerdict::allow},
      {"pagewick://localhost/index.html?x#y", false, NavigationVerdict::allow},
      {"blob:pagewick://localhost/1f0e", false, NavigationVerdict::allow},
      {"about:blank", false, NavigationVerdict::allow},
      {"pagewick://localhost.evil/", false, NavigationVerdict::refuse},
      {"pagewick://localhost/", true, NavigationVerdict::refuse},
      {"https://example.com/", false, NavigationVerdict::hand_out},
      {"https://example.com/", true, NavigationVerdict::hand_out},
      {"mailto:a@b.c", false, NavigationVerdict::hand_out},
      {"tel:+100", true, NavigationVerdict::hand_out},
      {"file:///etc/passwd", false, NavigationVerdict::refuse},
      {"ftp://example.com/", true, NavigationVerdict::refuse},
      {"javascript:alert(1)", false, NavigationVerdict::refuse},
      {"data:text/html,<p>x</p>", false, NavigationVerdict::refuse},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify_navigation(c.uri, "pagewick://localhost", c.new_window), c.verdict) << c.uri;
  }
}

}  // namespace
}  // namespace pagewick
