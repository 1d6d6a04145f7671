/*
 * Drives the bridge between page script and host from request to answer, with fake services and
 * real temporary files. A request passes the checks on its head (key, origin, command, content
 * type), then those on its body, and only then reaches a handler; the tests pair refusals with a
 * look at the scope or the services to show that nothing happened. Reading depends on earlier
 * grants: a path is readable only after it was remembered, dropped or chosen. Further tests call
 * the scope, navigation and script functions directly.
 */
#include "core/bridge.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <stdexcept>

#include "test_support.hpp"

namespace pagewick {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::TempDir;

constexpr const char* kOrigin = "pagewick://localhost";
constexpr const char* kKey = "0123456789abcdefghij";

// Services that record what the commands asked of them.
struct FakeServices : HostServices {
  // What the dialog will answer; left empty, it stands for a cancelled dialog.
  std::vector<std::string> chosen;
  std::vector<std::string> launched;
  int closed = 0;
  // Stays empty until a dialog is really requested, so a test can tell a request refused
  // beforehand from one that reached the services.
  std::optional<DialogOptions> asked;
  void choose_files(bool multiple, std::vector<FileFilter> filters,
                    std::function<void(Result<std::vector<std::string>>)> done) override {
    asked = DialogOptions{multiple, std::move(filters)};
    // Answers before returning, which Host::send depends on.
    done(chosen);
  }
  Result<Unit> launch_uri(const std::string& url) override {
    launched.push_back(url);
    return Unit{};
  }
  void close_window() override { ++closed; }
};

// Starts with no allowed and no denied folders, so whatever a test finds admitted was granted by
// that test.
ReadScope empty_scope() {
  return ReadScope(PathRules::posix(), {}, {}, canonical_through_ancestor);
}

// The member order matters: scope and services are handed to the command table while bridge is
// being initialized, so they must be constructed first, and they are destroyed after it.
struct Host {
  ReadScope scope = empty_scope();
  FakeServices services;
  Bridge bridge{BridgeConfig{kOrigin, kKey, "main"}, CommandTable::standard(scope, services, "main")};

  // The whole round: checks, handler, answer; by default right after a click of the user.
  bool user_acted = true;
  // Notes a user action before each request unless user_acted is off, so tests about other checks
  // are not stopped by the one for user actions. The callback writes to a local variable, so the
  // answer has to arrive before handle returns; a missing one throws instead of passing unnoticed.
  Result<Answer> send(const BridgeRequest& request) {
    if (user_acted) bridge.note_user_input();
    std::optional<Result<Answer>> answer;
    bridge.handle(request, [&](Result<Answer> r) { answer.emplace(std::move(r)); });
    if (!answer) throw std::logic_error("no answer");
    return std::move(*answer);
  }
  Result<Answer> send(const std::string& command, const std::string& body) {
    return send(post(command, kKey, body));
  }

  // The defaults form a request that passes the head checks, so a test changes just the part it is
  // about. For the key and the origin, std::nullopt means the header is absent, which differs from
  // an empty text.
  static BridgeRequest post(const std::string& command, std::optional<std::string> key = kKey,
                            std::string body = "{}", std::optional<std::string> origin = kOrigin) {
    return {"POST",
            std::string(kOrigin) + "/__pagewick_bridge__/" + command,
            std::move(key),
            std::move(origin),
            std::move(body),
            false,
            "application/json",
            false};
  }
};

Status status_of(const Result<Answer>& r) {
  return r.ok() ? Status::ok : r.failure().status;
}

TEST(BridgeKey, IsCheckedBeforeAnythingElse) {
  Host host;
  // Near misses of the key come first: absent, empty, a last letter in the wrong case, and one
  // character too many. The last two requests are also wrong in command, body, origin or method,
  // and must still get the key's message, so a caller without the key learns nothing about the
  // other checks.
  const BridgeRequest cases[] = {
      Host::post("read_file", std::nullopt),
      Host::post("read_file", ""),
      Host::post("read_file", "0123456789abcdefghiJ"),
      Host::post("read_file", "0123456789abcdefghij0"),
      Host::post("no_such_command", "wrong", "not json", "null"),
      {"GET", "pagewick://localhost/__pagewick_bridge__/read_file", "bad", std::nullopt, "", false,
       std::nullopt, false},
  };
  for (const auto& request : cases) {
    const auto r = host.bridge.admit(request);
    ASSERT_FALSE(r.ok()) << request.url;
    EXPECT_EQ(r.failure().status, Status::forbidden);
    EXPECT_EQ(r.failure().message, "missing or wrong bridge key");
  }
  // An empty configured key matches nothing, not even an empty key from the request; otherwise a
  // host without a key would be open to everyone.
  EXPECT_FALSE(key_matches("", std::string_view("")));
  EXPECT_TRUE(key_matches(kKey, std::string_view(kKey)));
}

// A sandboxed frame (origin "null") or another origin that got hold of the key still cannot
// send commands.
TEST(BridgeOrigin, OnlyTheAppOriginMaySendCommands) {
  Host host;
  TempDir dir;
  const std::string pdf = dir.write("a.pdf");
  // The origin is compared as a whole text: a longer host name, a trailing slash and an empty
  // value are all refused, although the key is right in each case.
  for (const std::optional<std::string>& origin :
       {std::optional<std::string>("null"), std::optional<std::string>("https://evil.example"),
        std::optional<std::string>("pagewick://localhost.evil"),
        std::optional<std::string>("pagewick://localhost/"), std::optional<std::string>("")}) {
    const auto r = host.send(Host::post("remember_open_paths", kKey, json{{"paths", {pdf}}}.dump(), origin));
    EXPECT_EQ(status_of(r), Status::forbidden) << origin.value_or("(none)");
  }
  // The refusal has to come before the handler runs: none of the five attempts may leave a grant
  // behind.
  EXPECT_FALSE(host.scope.admits(pdf));
  // Same-origin requests carry no Origin header; the app's own origin may also be named.
  EXPECT_EQ(status_of(host.send("remember_open_paths", json{{"paths", {pdf}}}.dump())), Status::ok);
  EXPECT_TRUE(host.scope.admits(pdf));
  EXPECT_EQ(status_of(host.send(Host::post("remember_open_paths", kKey, "{\"paths\":[]}", std::nullopt))),
            Status::ok);
}

TEST(PermissionSet, AdmitsTheInterfaceCommandsForTheMainWindowOnly) {
  Host host;
  for (const char* name :
       {"open_file_dialog", "read_file", "path_exists", "open_url", "close_window", "remember_open_paths"}) {
    const auto r = host.bridge.admit_head(Host::post(name));
    ASSERT_TRUE(r.ok()) << name;
    EXPECT_EQ((*r)->name, name);
  }
  // Names are matched exactly, so another case, an empty name or an extra path segment is refused.
  // An unknown command and a forbidden one get the same status.
  for (const char* name : {"write_file", "remove", "READ_FILE", "", "read_file/x", "eval", "__proto__"}) {
    const auto r = host.bridge.admit(Host::post(name));
    ASSERT_FALSE(r.ok()) << name;
    EXPECT_EQ(r.failure().status, Status::forbidden) << name;
  }
  // The set belongs to one window label: another label gets nothing, the program's own command included.
  const auto& permissions = host.bridge.table().permissions();
  EXPECT_TRUE(permissions.admits("main", "remember_open_paths"));
  EXPECT_FALSE(permissions.admits("other", "remember_open_paths"));
  EXPECT_FALSE(permissions.admits("other", "read_file"));
}

TEST(BridgeRouting, RefusesABodyThatIsNotARecordAndAcceptsAnEmptyOne) {
  Host host;
  // Covers valid JSON that is not an object, an object cut short, text after a complete object,
  // and a string holding a byte that is not UTF-8.
  for (const char* body : {"not json", "[1,2]", "\"text\"", "{\"a\":", "{\"a\":1} x", "{\"a\":\"\xff\"}"}) {
    const auto r = host.bridge.admit(Host::post("path_exists", kKey, body));
    ASSERT_FALSE(r.ok()) << body;
    EXPECT_EQ(r.failure().status, Status::bad_request) << body;
  }
  // An empty body is read as an object without fields, so handlers can look up fields without a
  // special case.
  const auto r = host.bridge.admit(Host::post("close_window", kKey, ""));
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->fields.is_object());
  const auto fields = host.bridge.admit(Host::post("path_exists", kKey, R"({"path":"/a b/\u6587.pdf"})"));
  ASSERT_TRUE(fields.ok());
  EXPECT_EQ(*text_field(fields->fields, "path"), "/a b/\xE6\x96\x87.pdf");
}

// Bodies are refused by size before they are parsed, and nesting is limited.
TEST(BridgeRouting, RefusesOversizedAndDeeplyNestedBodies) {
  Host host;
  // 50 MiB of opening brackets would be costly to parse and would nest without limit.
  const auto huge = host.bridge.admit(Host::post("path_exists", kKey, std::string(50u << 20, '[')));
  ASSERT_FALSE(huge.ok());
  EXPECT_EQ(huge.failure().status, Status::bad_request);
  // The body here is a complete "{}", so the flag alone causes the refusal; what arrived of a cut
  // body may still parse by chance.
  auto truncated = Host::post("path_exists");
  truncated.body_truncated = true;
  EXPECT_FALSE(host.bridge.admit(truncated).ok());
  // The brackets are balanced and the text is only about 10,000 bytes, so it is the depth of 5,000
  // that gets refused, not the syntax or the size.
  const std::string deep = "{\"a\":" + std::string(5000, '[') + std::string(5000, ']') + "}";
  const auto nested = host.bridge.admit(Host::post("path_exists", kKey, deep));
  ASSERT_FALSE(nested.ok());
  EXPECT_EQ(nested.failure().status, Status::bad_request);
}

// Every command's fields are read with their types checked: a wrong type is an argument error,
// never an exception out of the host.
TEST(BridgeCommands, AnswerWrongFieldTypesWithAnArgumentError) {
  const std::pair<const char*, const char*> cases[] = {
      {"open_file_dialog", R"({"options":{"multiple":"yes"}})"},
      {"open_file_dialog", R"({"options":{"multiple":1}})"},
      {"open_file_dialog", R"({"options":[]})"},
      {"open_file_dialog", R"({"options":{"filters":"pdf"}})"},
      {"open_file_dialog", R"({"options":{"filters":[{"name":1,"extensions":["pdf"]}]}})"},
      {"open_file_dialog", R"({"options":{"filters":[{"name":"x","extensions":"pdf"}]}})"},
      {"open_file_dialog", R"({"options":{"filters":[7]}})"},
      {"read_file", R"({})"},
      {"read_file", R"({"path":["/a.pdf"]})"},
      {"path_exists", R"({"path":{"x":1}})"},
      {"open_url", R"({"url":42})"},
      {"close_window", R"({"label":null})"},
      {"remember_open_paths", R"({"paths":"/a.pdf"})"},
      {"remember_open_paths", R"({"paths":["/a.pdf",1]})"},
      {"remember_open_paths", R"({"paths":{"0":"/a.pdf"}})"},
  };
  Host host;
  for (const auto& [command, body] : cases) {
    EXPECT_EQ(status_of(host.send(command, body)), Status::bad_request) << command << " " << body;
  }
  // The requests were sent with a fresh user action, so only the type checks kept the dialog, the
  // launch and the closing from happening.
  EXPECT_FALSE(host.services.asked);
  EXPECT_TRUE(host.services.launched.empty());
  EXPECT_EQ(host.services.closed, 0);
}

// A NUL inside any path or address is an argument error in every command, and grants nothing.
TEST(BridgeCommands, RefuseNulInEveryTextField) {
  Host host;
  const std::string nul = "/etc/os-release\\u0000.pdf";
  const std::pair<const char*, std::string> cases[] = {
      {"remember_open_paths", R"({"paths":[")" + nul + R"("]})"},
      {"read_file", R"({"path":")" + nul + R"("})"},
      {"path_exists", R"({"path":")" + nul + R"("})"},
      {"open_url", R"({"url":"https://x\u0000"})"},
      {"close_window", R"({"label":"main\u0000"})"},
  };
  for (const auto& [command, body] : cases) {
    EXPECT_EQ(status_of(host.send(command, body)), Status::bad_request) << command << " " << body;
  }
  EXPECT_FALSE(host.scope.admits("/etc/os-release"));
  EXPECT_EQ(host.scope.runtime_size(), 0u);
  EXPECT_TRUE(host.services.launched.empty());
}

TEST(BridgeCommands, AThrowingHandlerAnswersAFailureAndTheBridgeKeepsWorking) {
  const CommandSpec spec{"boom", RunOn::main, [](const json&, Reply) { throw std::runtime_error("bad"); }};
  std::optional<Result<Answer>> answer;
  // The handler throws without replying, so run_command has to supply the failure itself;
  // otherwise the page would wait forever.
  run_command(spec, json::object(), [&](Result<Answer> r) { answer.emplace(std::move(r)); });
  ASSERT_TRUE(answer);
  EXPECT_EQ(status_of(*answer), Status::failed);
  // A handler that answered and then threw answers only once.
  int calls = 0;
  const CommandSpec late{"late", RunOn::main, [](const json&, Reply reply) {
                           reply(Answer(json(nullptr)));
                           throw std::runtime_error("after");
                         }};
  // Here the reply went out before the exception, and the first answer has to stand: a second one
  // would answer a request that is already finished.
  run_command(late, json::object(), [&](Result<Answer> r) {
    ++calls;
    EXPECT_TRUE(r.ok());
  });
  EXPECT_EQ(calls, 1);
}

TEST(BridgeCommands, ReadFileAnswersTheFileBytesOfAGrantedPath) {
  Host host;
  TempDir dir;
  const std::string pdf = dir.write("a.pdf", "%PDF-1.4 x");
  const std::string body = json{{"path", pdf}}.dump();
  EXPECT_EQ(status_of(host.send("read_file", body)), Status::forbidden);
  ASSERT_EQ(status_of(host.send("remember_open_paths", json{{"paths", {pdf}}}.dump())), Status::ok);
  auto r = host.send("read_file", body);
  ASSERT_TRUE(r.ok());
  // The answer carries an open descriptor instead of the bytes. Its offset must still be at the
  // start, so that this read gets all 10 bytes; the zeroed buffer of 16 then ends the text.
  auto& file = std::get<FileBody>(*r);
  EXPECT_EQ(file.size(), 10);
  char bytes[16] = {};
  EXPECT_EQ(::read(file.fd(), bytes, sizeof bytes), 10);
  EXPECT_EQ(std::string(bytes), "%PDF-1.4 x");
  // This path was never granted, so it answers forbidden although no such file exists; a script
  // cannot use read_file to find out which files are there.
  EXPECT_EQ(status_of(host.send("read_file", json{{"path", dir / "gone.pdf"}}.dump())), Status::forbidden);
}

TEST(BridgeCommands, TheDialogAnswersAGrantedPathAndCancellingAnswersNull) {
  Host host;
  TempDir dir;
  const std::string pdf = dir.write("chosen.pdf");
  const std::string options =
      R"({"options":{"multiple":false,"filters":[{"name":"PDF","extensions":["pdf"]}]}})";
  // The chosen list is still empty, so this is the cancelled case: a successful answer holding
  // null, not a failure.
  auto cancelled = host.send("open_file_dialog", options);
  ASSERT_TRUE(cancelled.ok());
  EXPECT_TRUE(std::get<json>(*cancelled).is_null());
  ASSERT_TRUE(host.services.asked);
  EXPECT_EQ(host.services.asked->filters.at(0).extensions, std::vector<std::string>{"pdf"});
  host.services.chosen = {pdf};
  auto chosen = host.send("open_file_dialog", options);
  ASSERT_TRUE(chosen.ok());
  EXPECT_EQ(std::get<json>(*chosen), pdf);
  EXPECT_TRUE(host.scope.admits(pdf));
  // With "multiple" set, the answer is a list even for one file; without it, the answer above was
  // the bare text.
  EXPECT_EQ(std::get<json>(*host.send("open_file_dialog", R"({"options":{"multiple":true}})")),
            json::array({pdf}));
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

  // Entries are judged one by one, so the unsuitable ones do not stop the grants after them. The
  // ending is matched in any case, as "B.PDF" shows, but a name that is nothing except ".pdf" does
  // not count, and neither does a relative path.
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
  const auto read = open_admitted(scope, pdf);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.failure().status, Status::forbidden);
  EXPECT_NE(read.failure().message.find(pdf), std::string::npos);
  EXPECT_FALSE(path_exists(scope, pdf).ok());

  // The second file does not exist and is granted all the same. Once a path is granted its absence
  // may be told: opening it answers not_found instead of forbidden, and path_exists succeeds with
  // the value false.
  remember_open_paths(scope, {pdf, dir / "gone.pdf"});
  EXPECT_TRUE(open_admitted(scope, pdf).ok());
  EXPECT_EQ(open_admitted(scope, dir / "gone.pdf").failure().status, Status::not_found);
  EXPECT_TRUE(*path_exists(scope, pdf));
  EXPECT_FALSE(*path_exists(scope, dir / "gone.pdf"));
}

// A ".pdf" name on a link to something else does not make that something readable.
TEST(RememberOpenPaths, ALinkIsGrantedOnlyWhenItLeadsToAPdfName) {
  TempDir dir;
  const std::string group = dir.write("etc/group", "root:x:0:");
  const std::string real = dir.write("real/doc.pdf");
  fs::create_directories(dir.path() / "docs");
  fs::create_symlink(group, dir / "docs/evil.pdf");
  fs::create_symlink(real, dir / "docs/good.pdf");
  fs::create_directory_symlink(dir / "etc", dir / "docs/etc.pdf");
  auto scope = empty_scope();
  // What counts is the name a link leads to. "evil.pdf" leads to "group", which has no PDF ending,
  // and "etc.pdf/group" passes through a linked folder to the same file. For "good.pdf" both the
  // link and its target become readable, since they resolve to one path.
  remember_open_paths(scope, {dir / "docs/evil.pdf", dir / "docs/good.pdf", dir / "docs/etc.pdf/group"});
  EXPECT_FALSE(scope.admits(group));
  EXPECT_FALSE(scope.admits(dir / "docs/evil.pdf"));
  EXPECT_TRUE(scope.admits(dir / "docs/good.pdf"));
  EXPECT_TRUE(scope.admits(real));
  EXPECT_FALSE(open_admitted(scope, dir / "docs/etc.pdf/group").ok());
}

// A file reached through a granted folder must be a regular file: a pipe would block the reader.
TEST(ReadCommands, OpenOnlyRegularFiles) {
  TempDir dir;
  dir.write("drop/sub/x.pdf");
  ASSERT_EQ(::mkfifo((dir / "drop/pipe.pdf").c_str(), 0600), 0);
  auto scope = empty_scope();
  // The folder grant covers the pipe and the subfolder too, so both get past the scope and it is
  // the check of the file type that has to stop them. Opening a pipe for reading normally waits
  // until a writer appears.
  grant_dropped_paths(scope, {dir / "drop"});
  EXPECT_EQ(open_admitted(scope, dir / "drop/pipe.pdf").failure().status, Status::failed);
  EXPECT_EQ(open_admitted(scope, dir / "drop/sub").failure().status, Status::failed);
  EXPECT_TRUE(open_admitted(scope, dir / "drop/sub/x.pdf").ok());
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
  // A dropped path that does not exist is still granted, and paths below it are admitted as for a
  // folder.
  EXPECT_TRUE(scope.admits(dir / "missing/anything"));
}

TEST(ChosenFile, IsGrantedBeforeTheAnswer) {
  TempDir dir;
  const std::string pdf = dir.write("chosen.pdf");
  auto scope = empty_scope();
  // The chosen path comes back unchanged and is already readable at that point, so the page can
  // read it as soon as it has the answer. A path that is not absolute fails instead of being
  // resolved against some working folder.
  EXPECT_EQ(*grant_chosen_file(scope, pdf), pdf);
  EXPECT_TRUE(scope.admits(pdf));
  EXPECT_EQ(grant_chosen_file(scope, "not/absolute.pdf").failure().status, Status::failed);
}

TEST(UrlScope, AdmitsMailTelephoneAndWebAddressesOnly) {
  for (const char* url : {"mailto:a@b.c", "tel:+100", "http://example.com", "HTTPS://example.com/x"}) {
    EXPECT_TRUE(admit_url(url).ok()) << url;
  }
  // Besides other schemes, the list has an empty address, a scheme name without its colon, and a
  // colon with nothing before it: allowed text somewhere in an address is not enough.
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
  // The placeholder must be gone, which shows that the configuration was filled in.
  EXPECT_EQ(script.find("__PAGEWICK_CONFIG__"), std::string::npos);
  const std::string event =
      event_script("drag-drop", {{"type", "drop"}, {"paths", {"/a\");alert(1);//.pdf"}}});
  // The quote in the file name stays escaped, so the rest of the name remains inside the string
  // instead of running as script.
  EXPECT_NE(event.find(R"("/a\");alert(1);//.pdf")"), std::string::npos);
  // A GBK file name is not UTF-8: the event still goes out, its bytes escaped for the page.
  const std::string gbk =
      event_script("drag-drop", {{"type", "drop"}, {"paths", {"/d/\xD6\xD0\xCE\xC4.pdf"}}});
  EXPECT_NE(gbk.find(R"("/d/\udcd6\udcd0\udcce\udcc4.pdf")"), std::string::npos);
}

}  // namespace
}  // namespace pagewick

namespace pagewick {
namespace {

TEST(Navigation, KeepsEveryFrameOnTheAppOriginAndLaunchesNothing) {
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
      {"https://example.com/", false, NavigationVerdict::refuse},
      {"https://example.com/", true, NavigationVerdict::refuse},
      {"mailto:a@b.c", false, NavigationVerdict::refuse},
      {"tel:+100", true, NavigationVerdict::refuse},
      {"file:///etc/passwd", false, NavigationVerdict::refuse},
      {"ftp://example.com/", true, NavigationVerdict::refuse},
      {"javascript:alert(1)", false, NavigationVerdict::refuse},
      {"data:text/html,<p>x</p>", false, NavigationVerdict::refuse},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify_navigation(c.uri, "pagewick://localhost", c.new_window), c.verdict) << c.uri;
  }
}

// The head is decided from the headers alone, so a transport reads no body of a refused request:
// a form or a blob (sent without the key or typed otherwise) never reaches the body reader.
TEST(BridgeHead, IsAdmittedFromTheHeadersAloneAndOnlyForAJsonBody) {
  Host host;
  auto blob = Host::post("remember_open_paths", std::nullopt, "{}");
  blob.content_type.reset();
  // The content type is missing as well, but the key is checked first, so the status is forbidden
  // and not bad_request.
  EXPECT_EQ(host.bridge.admit_head(blob).failure().status, Status::forbidden);
  const std::pair<std::optional<std::string>, bool> types[] = {
      {std::nullopt, false},
      {"multipart/form-data; boundary=----x", false},
      {"text/plain;charset=UTF-8", false},
      {"application/jsonx", false},
      {"application/json", true},
      {"application/json; charset=utf-8", true},
  };
  for (const auto& [type, admitted] : types) {
    // The body is deliberately not JSON: the head is admitted with the right content type all the
    // same, which shows that the body was not looked at. Parameters after "application/json" are
    // accepted, a longer type name such as "application/jsonx" is not.
    auto request = Host::post("path_exists", kKey, "not even JSON");
    request.content_type = type;
    const auto head = host.bridge.admit_head(request);
    EXPECT_EQ(head.ok(), admitted) << type.value_or("(none)");
    if (!admitted) {
      EXPECT_EQ(host.send(request).failure().status, Status::bad_request);
    }
  }
}

// Dialogs and launches need a fresh click or key press, and each press allows one of them.
TEST(BridgeUserAction, DialogsAndLaunchesNeedAFreshUserActionEach) {
  Host host;
  // Stops send from noting a user action by itself, so every press in this test is one that is
  // noted explicitly.
  host.user_acted = false;
  const std::pair<const char*, const char*> gated[] = {
      {"open_file_dialog", R"({"options":{"multiple":false}})"},
      {"open_url", R"({"url":"https://example.com/"})"},
  };
  for (const auto& [command, body] : gated) {
    // The sequence is refused, allowed, refused: nothing was pressed at first, then one press is
    // noted and used up by the request that succeeds.
    EXPECT_EQ(status_of(host.send(command, body)), Status::forbidden) << command;
    host.bridge.note_user_input();
    EXPECT_EQ(status_of(host.send(command, body)), Status::ok) << command;
    EXPECT_EQ(status_of(host.send(command, body)), Status::forbidden) << command << " again";
    // A press that is no longer fresh allows nothing.
    host.bridge.activation().note_input(UserActivation::Clock::now() - UserActivation::kFresh -
                                        std::chrono::seconds(1));
    EXPECT_EQ(status_of(host.send(command, body)), Status::forbidden) << command << " late";
  }
  // Four open_url requests were sent and one was launched, so the refused ones never reached the
  // service.
  EXPECT_EQ(host.services.launched, std::vector<std::string>{"https://example.com/"});
  // The bridge script vouches for a press it saw in the page, one request at a time.
  auto vouched = Host::post("open_url", kKey, R"({"url":"tel:+100"})");
  // The flag on the request stands in for a noted press, since the last one noted here was already
  // too old.
  vouched.user_action = true;
  EXPECT_EQ(status_of(host.send(vouched)), Status::ok);
  // A request refused for its arguments leaves the press unused; other commands need none.
  host.bridge.note_user_input();
  // One noted press spans these three requests. The first body does not parse and the second
  // command needs no press, so the press is still there for the mail address.
  EXPECT_EQ(status_of(host.send("open_url", R"({"url":42)")), Status::bad_request);
  EXPECT_EQ(status_of(host.send("path_exists", R"({"path":"/etc/passwd"})")), Status::forbidden);
  EXPECT_EQ(status_of(host.send("open_url", R"({"url":"mailto:a@example.com"})")), Status::ok);
}

// The run-time allow list has a ceiling: a list longer than it is refused whole, and once it is
// full further grants fail with a clear error while what was granted stays.
TEST(RememberOpenPaths, StopsAtTheReadScopeCeiling) {
  // Without a function to resolve links, paths are judged as text, so tens of thousands of them
  // can be granted without creating files.
  ReadScope scope(PathRules::posix(), {}, {}, nullptr);
  std::vector<std::string> paths;
  // The loop includes the limit itself, which makes the list one entry longer than the ceiling.
  for (std::size_t i = 0; i <= ReadScope::kMaxRuntimeEntries; ++i)
    paths.push_back("/d/" + std::to_string(i) + ".pdf");
  const auto too_long = remember_open_paths(scope, paths);
  ASSERT_FALSE(too_long.ok());
  EXPECT_EQ(too_long.failure().status, Status::too_large);
  EXPECT_EQ(scope.runtime_size(), 0u);

  // Now the list has exactly as many entries as the ceiling allows: it is accepted whole, and the
  // scope is full.
  paths.pop_back();
  ASSERT_TRUE(remember_open_paths(scope, paths).ok());
  EXPECT_TRUE(scope.full());
  const auto more = remember_open_paths(scope, {"/d/more.pdf"});
  ASSERT_FALSE(more.ok());
  EXPECT_NE(more.failure().message.find("40000"), std::string::npos);
  // The limit belongs to the scope itself, so granting directly, without the command, is refused
  // too.
  EXPECT_FALSE(scope.grant_file("/d/more.pdf"));
  EXPECT_TRUE(scope.admits("/d/0.pdf"));
  EXPECT_FALSE(scope.admits("/d/more.pdf"));
}

// A file the page could not hold in one array is refused with its size named, before any byte
// is sent; a smaller one is answered.
TEST(BridgeCommands, ReadFileRefusesAFileAboveTheWholeReadLimit) {
  Host host;
  TempDir dir;
  const std::string big = dir.write("big.pdf", "%PDF");
  const std::string small = dir.write("small.pdf", "%PDF");
  // One byte above the limit is the smallest size that must be refused: 4,294,967,297 bytes is 4
  // GiB plus one. The rounded size still reads "4.0 GiB", so the message needs the exact count to
  // make sense.
  ASSERT_EQ(::truncate(big.c_str(), kWholeReadLimit + 1), 0);  // sparse: takes no room
  ASSERT_EQ(status_of(host.send("remember_open_paths", json{{"paths", {big, small}}}.dump())), Status::ok);
  const auto r = host.send("read_file", json{{"path", big}}.dump());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.failure().status, Status::too_large);
  EXPECT_NE(r.failure().message.find("4.0 GiB (4294967297 bytes)"), std::string::npos) << r.failure().message;
  // The limit applies to each file, so the small one is answered even though it was granted
  // together with the large one.
  EXPECT_EQ(status_of(host.send("read_file", json{{"path", small}}.dump())), Status::ok);
}

// Paths above the length or component limits grant nothing and read nothing.
TEST(BridgeCommands, RefuseOversizedPaths) {
  Host host;
  // The first path is a single name in 30,005 characters; the second has 16,000 components in
  // 32,004 characters.
  const std::string long_path = "/" + std::string(30'000, 'a') + ".pdf";
  std::string many;
  for (int i = 0; i < 16'000; ++i) many += "/a";
  many += ".pdf";
  // Unlike a list that is too long, an oversized path does not fail the command: it is skipped,
  // and the empty scope shows it. Reading and checking then answer forbidden, as for any path that
  // was not granted.
  EXPECT_EQ(status_of(host.send("remember_open_paths", json{{"paths", {long_path, many}}}.dump())),
            Status::ok);
  EXPECT_EQ(host.scope.runtime_size(), 0u);
  for (const auto& path : {long_path, many}) {
    EXPECT_EQ(status_of(host.send("read_file", json{{"path", path}}.dump())), Status::forbidden);
    EXPECT_EQ(status_of(host.send("path_exists", json{{"path", path}}.dump())), Status::forbidden);
  }
}

}  // namespace
}  // namespace pagewick
