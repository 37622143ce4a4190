/*
 * Drives the logins and the request pipeline of Common against a local fake HTTPS server and
 * checks what was sent, returned, thrown and left in the session. A CommonTest case registers
 * answers by target, runs a blocking login or hands a pending operation to run_blocking, then
 * looks at the recorded requests or the static session accessors. The session belongs to the
 * process, so SetUp prepares it anew for each case, and cases that compare two logins call
 * use_fake_server again in between. Probe makes the two protected operations callable.
 */
#include "velmora/common.hpp"

#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>
#include <chrono>
#include <stdexcept>
#include <string>

#include "tests/support/fake_server.hpp"
#include "tests/support/library_setup.hpp"
#include "velmora/api.hpp"
#include "velmora/error.hpp"
#include "velmora/internal/run_blocking.hpp"
#include "velmora/internal/session.hpp"
#include "velmora/internal/time_limits.hpp"
#include "velmora/json.hpp"

namespace {

using velmora::Common;
using velmora::InvalidToken;
using velmora::NotLoggedIn;
using velmora::internal::run_blocking;
using velmora::testing::api_target;
using velmora::testing::FakeResponse;
using velmora::testing::FakeServer;
using velmora::testing::login_target;
using namespace std::chrono_literals;
namespace json = boost::json;

// Opens the internal operations to the tests.
struct Probe : Common {
  using Common::Request;
  using Common::sendRequest;
};

// The "data" member is needed: sendRequest refuses a success record without one. Its content
// passes through the mapping unchanged, so answers can be compared as text.
constexpr const char* kSuccess = R"({"status":"success","data":{"ok":1}})";
constexpr const char* kRejected = R"({"status":"error","data":{"message":"Not permitted"}})";

std::string text_of(const json::value& value) { return json::serialize(value); }

class CommonTest : public ::testing::Test {
 protected:
  // The session and the time limits outlive a single test, so the cases depend on this call to
  // begin without a login, a cookie or a limit from the case before.
  void SetUp() override { velmora::testing::use_fake_server(server_); }

  std::string url(const std::string& target) const { return server_.origin() + target; }

  // Sends one real request, which counts in server_.requests(); cases that compare counts have to
  // allow for it.
  void log_in() {
    server_.on(login_target("good"), FakeResponse::json(kSuccess));
    Common::login("good");
  }

  // Declared before probe_ and therefore destroyed after it, so the server outlives the group
  // whose requests it answers.
  FakeServer server_;
  Probe probe_;
};

// The login flag is tested ahead of the mapping read and the request, which is why the server must
// have seen nothing at all.
TEST_F(CommonTest, SendRequestBeforeLoginRaisesNotLoggedInAndSendsNothing) {
  EXPECT_THROW(run_blocking(probe_.sendRequest("/x")), NotLoggedIn);
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(CommonTest, SsoTokenBeforeAnyLoginIsAMissingKey) {
  EXPECT_THROW(Common::sso_token(), std::out_of_range);
}

// begin_login stores the cookie before the API has judged it, so sso_token() returns "bad"
// although the login flag stays false.
TEST_F(CommonTest, RejectedLoginKeepsItsCookieAndRaisesInvalidToken) {
  server_.on(login_target("bad"), FakeResponse::json(kRejected));
  EXPECT_THROW(Common::login("bad"), InvalidToken);
  EXPECT_EQ(Common::sso_token(), "bad");
  EXPECT_FALSE(Common::loggedIn());
}

// A failing login does not touch the flag but has already replaced the cookie. Afterwards the flag
// speaks of "good" while the cookie is "bad".
TEST_F(CommonTest, RejectedLoginAfterASuccessfulOneKeepsLoggedIn) {
  log_in();
  server_.on(login_target("bad"), FakeResponse::json(kRejected));
  EXPECT_THROW(run_blocking(Common::loginAsync("bad")), InvalidToken);
  EXPECT_TRUE(Common::loggedIn());
  EXPECT_EQ(Common::sso_token(), "bad");
}

TEST_F(CommonTest, SuccessfulLoginsSetLoggedIn) {
  for (const bool pending : {false, true}) {
    // Without a new session the second round would pass on the flag and cookie left by the first.
    velmora::testing::use_fake_server(server_);
    server_.on(login_target("good"), FakeResponse::json(kSuccess));
    if (pending) {
      run_blocking(Common::loginAsync("good"));
    } else {
      Common::login("good");
    }
    EXPECT_TRUE(Common::loggedIn()) << "pending: " << pending;
    EXPECT_EQ(Common::sso_token(), "good");
  }
}

TEST_F(CommonTest, LoginSendsHeadersInOrderAndOneCookieHeader) {
  log_in();
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& request = requests[0];
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, login_target("good"));
  // Compared as a sequence, so order and spelling count as well as content. The four preset
  // cookies come first and ACT_SSO_COOKIE last, because the login adds it to a jar that already
  // holds them.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Host", "127.0.0.1:" + std::to_string(server_.port())},
      {"content-type", "application/json"},
      {"user-agent",
       "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
       "Chrome/74.0.3729.169 Safari/537.36"},
      {"Accept", "application/json"},
      {"Connection", "Keep-Alive"},
      {"Cookie",
       "new_SiteId=cod; ACT_SSO_LOCALE=en_US; country=US; ACT_SSO_COOKIE_EXPIRY=5181077577808; "
       "ACT_SSO_COOKIE=good"},
  };
  EXPECT_EQ(request.headers, expected);
}

// The blocking login checks neither status nor content type, so the page reaches the JSON parser.
// The failure thrown is a JsonError and a LoginAnswer at once, which lets the cast below read the
// 403 from it.
TEST_F(CommonTest, BlockingLoginParsesAnHtmlErrorPageAsJsonAndFails) {
  server_.on(login_target("c"), FakeResponse::json("<html>Forbidden</html>")
                                    .with_status(403, "Forbidden")
                                    .with_header("Content-Type", "text/html"));
  try {
    Common::login("c");
    FAIL() << "the login succeeded";
  } catch (const InvalidToken&) {
    FAIL() << "an HTML page is no rejection";
  } catch (const velmora::JsonError& error) {
    EXPECT_NE(std::string(error.what()).find("not valid JSON"), std::string::npos);
    // The caller can tell a failing server from a rejecting one.
    const auto* answer = dynamic_cast<const velmora::LoginAnswer*>(&error);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->http_status(), 403u);
    EXPECT_EQ(answer->reason_phrase(), "Forbidden");
  }
}

TEST_F(CommonTest, BlockingLoginFailuresCarryTheAnswersStatus) {
  struct Case {
    FakeResponse answer;
    unsigned status;
  };
  // The first two answers are proper records and fail as rejections; "[1]" fails the shape check
  // instead. All three must carry the status, and the empty reason of the 502 must stay empty.
  for (const Case& c :
       {Case{FakeResponse::json(R"({"status":"error"})").with_status(500, "Oops"), 500},
        Case{FakeResponse::json(R"({"status":"error"})"), 200},
        Case{FakeResponse::json("[1]").with_status(502, ""), 502}}) {
    server_.on(login_target("c"), c.answer);
    try {
      Common::login("c");
      FAIL() << "the login succeeded";
    } catch (const velmora::Error& error) {
      const auto* answer = dynamic_cast<const velmora::LoginAnswer*>(&error);
      ASSERT_NE(answer, nullptr) << error.what();
      EXPECT_EQ(answer->http_status(), c.status);
      EXPECT_EQ(answer->reason_phrase(), c.answer.reason);
    }
  }
}

// Only the record in the body decides here: status 500 and an HTML content type do not stop a
// "success". The pending login treats such an answer differently, as the next case shows.
TEST_F(CommonTest, BlockingLoginIgnoresStatusAndContentType) {
  server_.on(login_target("c"), FakeResponse::json(kSuccess)
                                    .with_status(500, "Internal Server Error")
                                    .with_header("Content-Type", "text/html"));
  Common::login("c");
  EXPECT_TRUE(Common::loggedIn());
}

// The body says "success", yet the 401 makes the pipeline return its own error record in place of
// the body, and that record is what the login judges.
TEST_F(CommonTest, PendingLoginTreatsAnHttpErrorAsRejection) {
  server_.on(login_target("c"), FakeResponse::json(kSuccess).with_status(401, "Unauthorized"));
  EXPECT_THROW(run_blocking(Common::loginAsync("c")), InvalidToken);
  EXPECT_FALSE(Common::loggedIn());
}

// The answer has status 200, so the pipeline merges its cookies before pending_login looks at the
// record and throws.
TEST_F(CommonTest, PendingLoginKeepsCookiesOfARejectingAnswer) {
  server_.on(login_target("c"), FakeResponse::json(kRejected).with_cookie("fresh=1; Path=/"));
  EXPECT_THROW(run_blocking(Common::loginAsync("c")), InvalidToken);
  ASSERT_NE(Common::cookies().find("fresh"), nullptr);
  EXPECT_EQ(*Common::cookies().find("fresh"), "1");
}

// Counterpart of the case above: the blocking login merges cookies as its last step, which a
// rejection never reaches.
TEST_F(CommonTest, BlockingLoginKeepsNoCookiesOfARejectingAnswer) {
  server_.on(login_target("c"), FakeResponse::json(kRejected).with_cookie("fresh=1; Path=/"));
  EXPECT_THROW(Common::login("c"), InvalidToken);
  EXPECT_EQ(Common::cookies().find("fresh"), nullptr);
}

TEST_F(CommonTest, RedirectCookiesAreMergedByRequestButNotByBlockingLogin) {
  // "both" is set by the redirect and again by the final answer, so its value shows the order of
  // merging: "end" must replace "hop".
  server_.on(login_target("c"),
             FakeResponse::redirect("/final").with_cookie("hop=1").with_cookie("both=hop"));
  server_.on("/final", FakeResponse::json(kSuccess).with_cookie("last=2").with_cookie("both=end"));
  Common::login("c");
  EXPECT_EQ(Common::cookies().find("hop"), nullptr);
  EXPECT_EQ(*Common::cookies().find("last"), "2");

  // A fresh session is needed, or the "last" cookie kept by the blocking login would satisfy the
  // check for the pending one.
  velmora::testing::use_fake_server(server_);
  run_blocking(Common::loginAsync("c"));
  EXPECT_EQ(*Common::cookies().find("hop"), "1");
  EXPECT_EQ(*Common::cookies().find("last"), "2");
  EXPECT_EQ(*Common::cookies().find("both"), "end");
}

TEST_F(CommonTest, LoginOfTheAnswerKinds) {
  struct Case {
    const char* body;
    bool pending;
  };
  // None of these bodies is an object with "status". The blank body counts as null in the pending
  // login and fails there for the same reason as "null".
  for (const Case& c : {Case{"", false}, Case{"[1]", false}, Case{"{}", false}, Case{"null", true},
                        Case{"  ", true}, Case{"[1]", true}, Case{"{}", true}}) {
    velmora::testing::use_fake_server(server_);
    server_.on(login_target("c"), FakeResponse::json(c.body));
    try {
      if (c.pending) {
        run_blocking(Common::loginAsync("c"));
      } else {
        Common::login("c");
      }
      ADD_FAILURE() << "accepted: '" << c.body << "'";
    } catch (const InvalidToken&) {
      // InvalidToken is an Error too, so its handler has to come first; otherwise a malformed
      // answer reported as a rejection would go unnoticed.
      ADD_FAILURE() << "rejection for '" << c.body << "'";
    } catch (const velmora::Error&) {
    }
    EXPECT_FALSE(Common::loggedIn());
  }
}

TEST_F(CommonTest, CookieThatWouldBreakTheHeaderIsRefusedBeforeSending) {
  // The explicit length of 3 keeps the NUL inside the string; built from the literal alone it
  // would end after "a" and be an acceptable cookie.
  const std::vector<std::string> cookies = {"a\r\nX-Injected: 1", "a;b=c", std::string("a\0b", 3),
                                            "a\tb", "a\x7F"};
  for (const std::string& cookie : cookies) {
    try {
      Common::login(cookie);
      ADD_FAILURE() << "accepted a cookie with a forbidden character";
    } catch (const velmora::Error& error) {
      // The message must not repeat the cookie, since it is a credential and error texts tend to
      // end up in logs.
      EXPECT_EQ(std::string(error.what()).find(cookie), std::string::npos);
    }
    EXPECT_THROW(run_blocking(Common::loginAsync(cookie)), velmora::Error);
  }
  // Refusal comes before both storing and sending, so neither a request nor a stored cookie may
  // remain after all the attempts.
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_THROW(Common::sso_token(), std::out_of_range);
}

TEST_F(CommonTest, CookieStaysInsideItsPathSegment) {
  struct Case {
    std::string cookie;
    std::string encoded;
  };
  // "/" must become %2F to stay in its segment, while "+" and "=" may stand. A complete escape
  // such as %41 is kept, but the "%" of "%zz" becomes %25. The dots of ".." are encoded because a
  // bare ".." segment would mean one level up. Other bytes are encoded singly, so the two bytes of
  // the accented letter give %C3%A9.
  for (const Case& c : {Case{"abc123+/=", "abc123+%2F="}, Case{"a?b#c d", "a%3Fb%23c%20d"},
                        Case{"%41%zz", "%41%25zz"}, Case{"..", "%2E%2E"},
                        Case{"caf\xC3\xA9", "caf%C3%A9"}, Case{" padded ", "%20padded%20"}}) {
    server_.on(login_target(c.encoded), FakeResponse::json(kSuccess));
    Common::login(c.cookie);
    EXPECT_EQ(server_.requests().back().target, login_target(c.encoded));
    // The session keeps the cookie as given; encoding applies to the path only.
    EXPECT_EQ(Common::sso_token(), c.cookie);
  }
}

// The body "{}" is dropped for an HTTP error; the message of the record is the reason phrase from
// the status line.
TEST_F(CommonTest, HttpErrorBecomesTheTransportErrorRecord) {
  server_.on("/missing", FakeResponse::json("{}").with_status(404, "Not Found"));
  const json::value record = run_blocking(probe_.Request(url("/missing")));
  EXPECT_EQ(text_of(record),
            R"({"status":"error","data":{"type":"http_error","message":"Not Found"}})");
}

TEST_F(CommonTest, ReasonPhraseIsKeptExactlyAsSent) {
  // The double space in the third phrase shows that inner blanks are not folded. The empty phrase
  // is the one case in which the record gains a status_code, here 418.
  for (const std::string reason : {"Not Found", "", "Custom  reason, with spaces", "Nope!"}) {
    server_.on("/r", FakeResponse::json("{}").with_status(418, reason));
    const json::value record = run_blocking(probe_.Request(url("/r")));
    EXPECT_EQ(record.at("data").at("message").as_string(), reason);
    // The number stands beside an empty phrase only, so nothing else changes.
    const json::value* code = record.at("data").as_object().if_contains("status_code");
    if (reason.empty()) {
      ASSERT_NE(code, nullptr);
      EXPECT_EQ(*code, json::value(418));
    } else {
      EXPECT_EQ(code, nullptr) << reason;
    }
  }
}

// The 404 outweighs a body that says "success": the caller gets the transport's error record. Its
// cookie is not kept either, because cookies are merged only when the final status is below 400.
TEST_F(CommonTest, HttpErrorSendRequestReturnsTheRecordUnmappedAndMergesNoCookie) {
  log_in();
  server_.on(api_target("/x"),
             FakeResponse::json(kSuccess).with_status(404, "Not Found").with_cookie("late=1"));
  const json::value record = run_blocking(probe_.sendRequest("/x"));
  EXPECT_EQ(record.at("status"), "error");
  EXPECT_EQ(record.at("data").at("message"), "Not Found");
  EXPECT_EQ(Common::cookies().find("late"), nullptr);
  // Exactly the transport's record: nothing of it was mapped.
  EXPECT_EQ(record, velmora::parse_json(R"({"status":"error","data":{"type":"http_error",)"
                                        R"("message":"Not Found"}})"));
}

// The first request still carries "good" and its answer brings "new"; the second request shows
// that the header is built from the session as it stands at that time.
TEST_F(CommonTest, CookieSetByTheServerReplacesTheSessionCookie) {
  log_in();
  server_.on(api_target("/x"), FakeResponse::json(kSuccess).with_cookie("ACT_SSO_COOKIE=new"));
  run_blocking(probe_.sendRequest("/x"));
  EXPECT_EQ(Common::sso_token(), "new");
  run_blocking(probe_.sendRequest("/x"));
  const std::string header = server_.requests().back().header("Cookie");
  EXPECT_NE(header.find("ACT_SSO_COOKIE=new"), std::string::npos);
  EXPECT_EQ(header.find("ACT_SSO_COOKIE=good"), std::string::npos);
}

TEST_F(CommonTest, ExpiredCookiesAreIgnoredAndNothingIsRemoved) {
  log_in();
  // An expired cookie is skipped rather than taken as an order to delete, so "country" keeps "US"
  // after Max-Age=0. "gone" has both attributes, and its negative Max-Age wins over the Expires
  // date in 2100.
  server_.on(api_target("/x"),
             FakeResponse::json(kSuccess)
                 .with_cookie("country=; Max-Age=0")
                 .with_cookie("ACT_SSO_LOCALE=x; Expires=Thu, 01 Jan 1970 00:00:00 GMT")
                 .with_cookie("kept=1; Expires=Fri, 01 Jan 2100 00:00:00 GMT")
                 .with_cookie("gone=1; Max-Age=-1; Expires=Fri, 01 Jan 2100 00:00:00 GMT"));
  run_blocking(probe_.sendRequest("/x"));
  EXPECT_EQ(*Common::cookies().find("country"), "US");
  EXPECT_EQ(*Common::cookies().find("ACT_SSO_LOCALE"), "en_US");
  EXPECT_EQ(*Common::cookies().find("kept"), "1");
  EXPECT_EQ(Common::cookies().find("gone"), nullptr);
}

TEST_F(CommonTest, HtmlAnswerFailsRequestSendRequestAndPendingLogin) {
  FakeResponse page;
  // The body is a valid success record, so the content type alone can make these calls fail.
  page.headers = {{"Content-Type", "text/html; charset=utf-8"}};
  page.body = R"({"status":"success","data":{}})";
  server_.on("/page", page);
  EXPECT_THROW(run_blocking(probe_.Request(url("/page"))), velmora::Error);
  server_.on(login_target("c"), page);
  try {
    run_blocking(Common::loginAsync("c"));
    FAIL() << "accepted";
  } catch (const InvalidToken&) {
    FAIL() << "an HTML answer is no rejection";
  } catch (const velmora::Error& error) {
    // The message names the media type without its charset parameter.
    EXPECT_EQ(std::string(error.what()), "the response is not JSON (content type: text/html)");
  }
  log_in();
  server_.on(api_target("/page"), page);
  EXPECT_THROW(run_blocking(probe_.sendRequest("/page")), velmora::Error);
}

// A body of nothing but whitespace counts as empty. Request reports that as null, which
// sendRequest then refuses because null is not an object with "status".
TEST_F(CommonTest, EmptyBodyIsNullForRequestAndAFailureForSendRequest) {
  for (const char* body : {"", " \r\n\t "}) {
    server_.on("/empty", FakeResponse::json(body));
    EXPECT_TRUE(run_blocking(probe_.Request(url("/empty"))).is_null());
  }
  log_in();
  server_.on(api_target("/empty"), FakeResponse::json(""));
  EXPECT_THROW(run_blocking(probe_.sendRequest("/empty")), velmora::Error);
}

// Request does not judge the shape of an answer; that is left to sendRequest. The bodies are
// written in compact form so that serializing the parsed value gives back the same text.
TEST_F(CommonTest, RequestReturnsAnyParsedValue) {
  for (const char* body : {"[1,2]", "\"text\"", "42", R"({"status":"error","data":null})"}) {
    server_.on("/v", FakeResponse::json(body));
    EXPECT_EQ(text_of(run_blocking(probe_.Request(url("/v")))), body);
  }
}

TEST_F(CommonTest, SendRequestOfTheAnswerKinds) {
  log_in();
  struct Case {
    const char* body;
    bool raises;
  };
  // A success record needs "data", whereas any other "status" comes back unchanged, even the
  // number 7. The error record is returned rather than thrown because raises_errors is not in
  // force for this group.
  for (const Case& c :
       {Case{"[1]", true}, Case{R"({"data":{}})", true}, Case{R"({"status":"success"})", true},
        Case{"{not json", true}, Case{R"({"status":"error","data":{"x":null}})", false},
        Case{R"({"status":7,"data":1})", false}, Case{kSuccess, false}}) {
    server_.on(api_target("/k"), FakeResponse::json(c.body));
    if (c.raises) {
      EXPECT_THROW(run_blocking(probe_.sendRequest("/k")), velmora::Error) << c.body;
    } else {
      EXPECT_EQ(text_of(run_blocking(probe_.sendRequest("/k"))), c.body);
    }
  }
}

TEST_F(CommonTest, JsonSubtypesAndCharsetsAreAccepted) {
  struct Case {
    const char* content_type;
    std::string body;
    const char* text;
  };
  // Covers the +json suffix, letter case and a quoted charset. The iso-8859-1 body holds the
  // single byte E9, which must arrive as the UTF-8 pair C3 A9.
  for (const Case& c : {Case{"application/problem+json", R"("a")", "a"},
                        Case{"Application/JSON; Charset=\"UTF-8\"", "\"\xC3\xA9\"", "\xC3\xA9"},
                        Case{"application/json; charset=iso-8859-1", "\"\xE9\"", "\xC3\xA9"},
                        Case{"application/json;charset=us-ascii", R"("plain")", "plain"}}) {
    FakeResponse response;
    response.headers = {{"Content-Type", c.content_type}};
    response.body = c.body;
    server_.on("/c", response);
    EXPECT_EQ(run_blocking(probe_.Request(url("/c"))).as_string(), c.text) << c.content_type;
  }
}

TEST_F(CommonTest, UnsupportedCharsetAndNonJsonTypesFail) {
  for (const char* content_type : {"application/json; charset=utf-16", "text/json",
                                   "application/jsonp", "", "application/+json"}) {
    FakeResponse response;
    // The empty entry stands for an answer with no Content-Type set here; it has to fail like the
    // unsuitable types.
    if (*content_type != '\0') response.headers = {{"Content-Type", content_type}};
    response.body = "{}";
    server_.on("/c", response);
    EXPECT_THROW(run_blocking(probe_.Request(url("/c"))), velmora::Error) << content_type;
  }
}

// With this framing the end of the connection marks the end of the body, so the close must not be
// taken for a failure.
TEST_F(CommonTest, BodyEndingWithTheConnectionIsRead) {
  FakeResponse response = FakeResponse::json(R"({"long":"body"})");
  response.framing = FakeResponse::Framing::kConnectionClose;
  server_.on("/close", response);
  EXPECT_EQ(text_of(run_blocking(probe_.Request(url("/close")))), R"({"long":"body"})");
}

TEST_F(CommonTest, RedirectsAreFollowedUpToTen) {
  // Each hop points to the next by a relative location, so "hop1" has to be resolved against the
  // URL that sent it.
  for (int i = 0; i < 11; ++i) {
    server_.on("/hop" + std::to_string(i), FakeResponse::redirect("hop" + std::to_string(i + 1)));
  }
  // Replaces the redirect of /hop10, so the way from /hop0 to here takes exactly ten redirects.
  // Turning /hop10 into a redirect again further down makes eleven, the first number refused.
  server_.on("/hop10", FakeResponse::json("[10]"));
  server_.on("/hop11", FakeResponse::json("[11]"));
  EXPECT_EQ(text_of(run_blocking(probe_.Request(url("/hop0")))), "[10]");
  server_.on("/hop10", FakeResponse::redirect("/hop11", 307, "Temporary Redirect"));
  try {
    run_blocking(probe_.Request(url("/hop0")));
    FAIL() << "followed eleven redirects";
  } catch (const velmora::Error& error) {
    EXPECT_NE(std::string(error.what()).find("too many redirects"), std::string::npos);
  }
}

TEST_F(CommonTest, RedirectToAnotherHostDropsTheCookies) {
  FakeServer other;
  other.on("/elsewhere", FakeResponse::json("{}"));
  server_.on("/go", FakeResponse::redirect(other.origin() + "/elsewhere", 301, "Moved"));
  run_blocking(probe_.Request(url("/go")));
  ASSERT_EQ(other.requests().size(), 1u);
  EXPECT_EQ(other.requests()[0].header_count("Cookie"), 0u);
  EXPECT_EQ(server_.requests()[0].header_count("Cookie"), 1u);
}

TEST_F(CommonTest, RedirectThroughAnotherHostSetsNoSessionCookie) {
  FakeServer other;
  // The way is server_, then this server, then server_ again. Cookies set in the middle must be
  // ignored, although the exchange ends on the API's own host, whose "own" cookie is kept.
  other.on("/sso", FakeResponse::redirect(url("/final"))
                       .with_cookie("ACT_SSO_COOKIE=planted")
                       .with_cookie("planted=1"));
  other.on("/last", FakeResponse::json(kSuccess).with_cookie("ACT_SSO_COOKIE=planted"));
  server_.on(login_target("good"), FakeResponse::redirect(other.origin() + "/sso"));
  server_.on("/final", FakeResponse::json(kSuccess).with_cookie("own=1"));
  run_blocking(Common::loginAsync("good"));
  EXPECT_EQ(Common::sso_token(), "good");
  EXPECT_EQ(Common::cookies().find("planted"), nullptr);
  EXPECT_EQ(*Common::cookies().find("own"), "1");

  server_.on(api_target("/x"), FakeResponse::json(kSuccess));
  run_blocking(probe_.sendRequest("/x"));
  std::string header;
  // The request is picked by its target rather than by being the last, so others reaching the
  // server do not disturb the check.
  for (const auto& request : server_.requests()) {
    if (request.target == api_target("/x")) header = request.header("Cookie");
  }
  EXPECT_NE(header.find("ACT_SSO_COOKIE=good"), std::string::npos) << header;
  EXPECT_EQ(header.find("planted"), std::string::npos) << header;

  // The blocking login keeps the final response's cookies: not when another host gave it.
  server_.on(login_target("good"), FakeResponse::redirect(other.origin() + "/last"));
  // This redirect ends on the other server, so even the final response's cookies must be dropped;
  // the login itself still succeeds.
  Common::login("good");
  EXPECT_EQ(Common::sso_token(), "good");
}

TEST_F(CommonTest, CookiesKeptAreBoundedInNumberAndSize) {
  FakeResponse many = FakeResponse::json("{}");
  // Sixty new names are more than the jar takes, so the last one, n59, is left out. "n0" is sent
  // again after that and must still change, since replacing a kept cookie needs no further place.
  for (int i = 0; i < 60; ++i) many.with_cookie("n" + std::to_string(i) + "=v");
  // The value alone has the permitted length, so with its name added the cookie is over the limit.
  many.with_cookie("big=" + std::string(velmora::internal::kMaxCookieBytes, 'x'));
  many.with_cookie("n0=replaced");
  server_.on("/many", many);
  run_blocking(probe_.Request(url("/many")));
  EXPECT_EQ(Common::cookies().size(), velmora::internal::kMaxSessionCookies);
  EXPECT_EQ(Common::cookies().find("big"), nullptr);
  EXPECT_EQ(*Common::cookies().find("n0"), "replaced");
  EXPECT_EQ(Common::cookies().find("n59"), nullptr);
}

TEST_F(CommonTest, CookieHeaderBeyondWhatARequestCarriesFailsClearly) {
  log_in();
  FakeResponse large = FakeResponse::json(kSuccess);
  // Twenty cookies of 4000 bytes make about 80,000 bytes of header. The first request succeeds
  // because they only arrive with its answer; the second would have to send them.
  for (int i = 0; i < 20; ++i)
    large.with_cookie("c" + std::to_string(i) + "=" + std::string(4000, 'v'));
  server_.on(api_target("/large"), large);
  run_blocking(probe_.sendRequest("/large"));
  const std::size_t sent = server_.requests().size();
  try {
    run_blocking(probe_.sendRequest("/large"));
    FAIL() << "a cookie header beyond the transport's limit was sent";
  } catch (const velmora::Error& error) {
    EXPECT_NE(std::string(error.what()).find("cookies take"), std::string::npos) << error.what();
  }
  // An unchanged count shows that the request was refused before anything went out.
  EXPECT_EQ(server_.requests().size(), sent);
}

TEST_F(CommonTest, BodyBeyondTheLimitFailsNamingTheHost) {
  const std::string host = "127.0.0.1:" + std::to_string(server_.port());
  // Announces one byte more than allowed while the body is only "{}", so the refusal must come
  // from the declared length.
  FakeResponse declared = FakeResponse::json("{}").with_header(
      "Content-Length", std::to_string(velmora::internal::kMaxBodyBytes + 1));
  FakeResponse streamed =
      FakeResponse::json(std::string(velmora::internal::kMaxBodyBytes + 1, ' '));
  // Without a declared length the excess shows only while reading, so the bytes have to be counted
  // as they come in.
  streamed.framing = FakeResponse::Framing::kConnectionClose;
  for (const FakeResponse& response : {declared, streamed}) {
    server_.on("/huge", response);
    try {
      run_blocking(probe_.Request(url("/huge")));
      ADD_FAILURE() << "a body beyond the limit was read";
    } catch (const velmora::Error& error) {
      EXPECT_EQ(
          std::string(error.what()),
          "the response from " + host + " is larger than 32 MiB, the most a response may hold");
    }
  }
}

TEST_F(CommonTest, InformationalResponsesBeforeTheAnswerAreSkipped) {
  FakeResponse answer = FakeResponse::json(R"({"after":"continue"})");
  // Two interim heads precede the real one; both must be passed over, or the 100 or 103 would be
  // taken for the final status.
  answer.interim_heads =
      "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n";
  server_.on("/interim", answer);
  EXPECT_EQ(text_of(run_blocking(probe_.Request(url("/interim")))), R"({"after":"continue"})");
}

// Values below 100 are not skipped like the interim 1xx heads but fail the request, and 99 checks
// the edge of that range.
TEST_F(CommonTest, StatusBelowOneHundredIsRefused) {
  for (const unsigned status : {0u, 42u, 99u}) {
    server_.on("/odd", FakeResponse::json("{}").with_status(status, "Odd"));
    try {
      run_blocking(probe_.Request(url("/odd")));
      ADD_FAILURE() << "status " << status << " was taken as an answer";
    } catch (const velmora::Error& error) {
      EXPECT_NE(std::string(error.what()).find("invalid status " + std::to_string(status)),
                std::string::npos)
          << error.what();
    }
  }
}

// The message must name the step and the host as well as the particular reason.
TEST_F(CommonTest, RefusedCertificatesSayWhy) {
  using velmora::testing::ServerIdentity;
  struct Case {
    ServerIdentity identity;
    const char* reason;
  };
  for (const Case& c : {Case{ServerIdentity::kUnknownAuthority, "issued by an unknown authority"},
                        Case{ServerIdentity::kWrongName, "its certificate is not for 127.0.0.1"},
                        Case{ServerIdentity::kExpired, "its certificate has expired"}}) {
    FakeServer refused(c.identity);
    refused.on("/x", FakeResponse::json("{}"));
    try {
      run_blocking(probe_.Request(refused.origin() + "/x"));
      ADD_FAILURE() << "accepted a certificate that should fail with " << c.reason;
    } catch (const velmora::Error& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find("TLS handshake with 127.0.0.1"), std::string::npos) << message;
      EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
    // Verification happens during the handshake, before the request is written, so no path, header
    // or cookie may have reached this server.
    EXPECT_TRUE(refused.requests().empty());
  }
}

// A refused connection is thrown as an Error, unlike a time-out, which Request returns as a
// record.
TEST_F(CommonTest, FailuresOfTheConnectionAreRaised) {
  const std::string refused =
      "https://127.0.0.1:" + std::to_string(velmora::testing::unused_port());
  EXPECT_THROW(run_blocking(probe_.Request(refused + "/x")), velmora::Error);
  ::setenv("VELMORA_API_ORIGIN", refused.c_str(), 1);
  // The session has to be rebuilt after the variable is set for the logins to go to the closed
  // port; the running one still has the address of the fake server.
  velmora::internal::reset_session_for_testing();
  EXPECT_THROW(Common::login("c"), velmora::Error);
  EXPECT_THROW(run_blocking(Common::loginAsync("c")), velmora::Error);
}

// Checks the rule itself, apart from the wording of the reasons: an unverifiable certificate ends
// the call in the handshake.
TEST_F(CommonTest, CertificatesAreVerified) {
  for (const auto identity : {velmora::testing::ServerIdentity::kUnknownAuthority,
                              velmora::testing::ServerIdentity::kWrongName}) {
    FakeServer untrusted(identity);
    untrusted.on("/x", FakeResponse::json("{}"));
    try {
      run_blocking(probe_.Request(untrusted.origin() + "/x"));
      ADD_FAILURE() << "an unverifiable certificate was accepted";
    } catch (const velmora::Error& error) {
      EXPECT_NE(std::string(error.what()).find("TLS handshake"), std::string::npos) << error.what();
    }
    EXPECT_TRUE(untrusted.requests().empty());
  }
}

TEST_F(CommonTest, HostNamesAreResolvedAndVerifiedByName) {
  // Address literals skip the resolver; a name goes through it and through
  // SNI and host-name verification.
  const std::string by_name = "https://localhost:" + std::to_string(server_.port());
  server_.on("/named", FakeResponse::json(R"({"ok":true})"));
  EXPECT_EQ(text_of(run_blocking(probe_.Request(by_name + "/named"))), R"({"ok":true})");
  EXPECT_EQ(server_.requests().back().header("Host"),
            "localhost:" + std::to_string(server_.port()));

  // The same name with a certificate made out for another must fail, which shows that the success
  // above came from a matching name and not from skipped verification.
  FakeServer wrong_name(velmora::testing::ServerIdentity::kWrongName);
  const std::string wrong = "https://localhost:" + std::to_string(wrong_name.port());
  EXPECT_THROW(run_blocking(probe_.Request(wrong + "/x")), velmora::Error);
  EXPECT_TRUE(wrong_name.requests().empty());
}

// The head is held back for 2 s against a limit of 200 ms. The time-out comes back as a record,
// not an exception, and its message states the limit in force.
TEST_F(CommonTest, TimeLimitGivesTheTimeoutRecord) {
  velmora::internal::set_request_time_limit(200ms);
  FakeResponse slow = FakeResponse::json(kSuccess);
  slow.head_delay = 2s;
  server_.on("/slow", slow);
  const json::value record = run_blocking(probe_.Request(url("/slow")));
  EXPECT_EQ(
      text_of(record),
      R"({"status":"error","data":{"type":"timeout","message":"the request did not complete within 200 milliseconds"}})");
}

// The listener leaves the handshake unanswered, so the call can end only if the limit already runs
// before the request is sent.
TEST_F(CommonTest, TimeLimitCoversTheTlsHandshake) {
  velmora::internal::set_request_time_limit(200ms);
  velmora::testing::SilentListener silent;
  const json::value record =
      run_blocking(probe_.Request("https://127.0.0.1:" + std::to_string(silent.port()) + "/x"));
  EXPECT_EQ(record.at("data").at("type"), "timeout");
}

// Each hop takes 300 ms and would fit into 500 ms alone; together they take 600 ms. The time-out
// shows that the clock is not restarted at a redirect.
TEST_F(CommonTest, TimeLimitCoversTheWholeExchangeAcrossRedirects) {
  velmora::internal::set_request_time_limit(500ms);
  FakeResponse hop = FakeResponse::redirect("/b");
  hop.head_delay = 300ms;
  server_.on("/a", hop);
  FakeResponse last = FakeResponse::json("{}");
  last.head_delay = 300ms;
  server_.on("/b", last);
  EXPECT_EQ(run_blocking(probe_.Request(url("/a"))).at("data").at("type"), "timeout");
}

TEST_F(CommonTest, TimeOutWhileReadingTheBodyKeepsTheMergedCookies) {
  // Long enough for the head to arrive even on a loaded machine.
  velmora::internal::set_request_time_limit(1000ms);
  // The cookie arrives with the head while the body is held back for 5 s. Cookies are merged as
  // soon as the head is in, so the later time-out does not undo them.
  FakeResponse slow_body = FakeResponse::json(kSuccess).with_cookie("early=1");
  slow_body.body_delay = 5s;
  server_.on("/b", slow_body);
  const json::value record = run_blocking(probe_.Request(url("/b")));
  EXPECT_EQ(record.at("data").at("type"), "timeout");
  EXPECT_EQ(*Common::cookies().find("early"), "1");
}

// The same time-out record ends differently: sendRequest returns it to the caller, whereas the
// pending login sees a status other than "success" and throws InvalidToken.
TEST_F(CommonTest, TimeOutOfAnEndpointAndOfThePendingLogin) {
  log_in();
  velmora::internal::set_request_time_limit(200ms);
  FakeResponse slow = FakeResponse::json(kSuccess);
  slow.head_delay = 2s;
  server_.on(api_target("/slow"), slow);
  EXPECT_EQ(run_blocking(probe_.sendRequest("/slow")).at("data").at("type"), "timeout");
  server_.on(login_target("slow"), slow);
  EXPECT_THROW(run_blocking(Common::loginAsync("slow")), InvalidToken);
}

TEST_F(CommonTest, BlockingLoginHasNoRequestLimitButIsBounded) {
  // The answer takes 400 ms, four times this limit, and the login still succeeds, because the
  // blocking login takes its bound from login_time_limit instead.
  velmora::internal::set_request_time_limit(100ms);
  FakeResponse slow = FakeResponse::json(kSuccess);
  slow.head_delay = 400ms;
  server_.on(login_target("slow"), slow);
  Common::login("slow");
  EXPECT_TRUE(Common::loggedIn());

  // Now the login's own bound is the short one: 200 ms against an answer after 2 s. The result is
  // a plain Error, not InvalidToken, since no answer has judged the cookie.
  velmora::internal::set_login_time_limit(200ms);
  slow.head_delay = 2s;
  server_.on(login_target("slower"), slow);
  try {
    Common::login("slower");
    FAIL() << "the login waited beyond its bound";
  } catch (const velmora::Error& error) {
    EXPECT_EQ(std::string(error.what()), "login timed out");
  }
}

// Uses neither the fixture nor a server, as nothing is sent.
TEST(Api, FacadeHoldsTheGroupsAndSharesTheSession) {
  velmora::API first;
  velmora::API second;
  EXPECT_EQ(first.ModernWarfare.game(), "mw");
  EXPECT_EQ(first.Warzone.type(), "wz");
  // Compares addresses, not contents: two facades must return the very same cookie jar, while
  // equal but separate jars would fail.
  EXPECT_EQ(&first.Me.cookies(), &second.Misc.cookies());
}

}  // namespace
