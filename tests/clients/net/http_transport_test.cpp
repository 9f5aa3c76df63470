/*
 * Checks the HTTP transport end to end: a test sets up a server, passes a request to Send, and
 * compares the returned HttpResponse with what the server recorded. The shared fixture supplies
 * the certificates and settings that trust them, so each test varies one thing, such as the
 * certificate, the server's behaviour or the body size. Outcomes fall into answered, with a
 * status, or not answered, with an error text, and the tests look at that text to tell one failure
 * from another. Send blocks its caller, so the abort test needs a second thread.
 */
#include "clients/net/http_transport.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include "support/temp_folder.h"
#include "test_servers.h"

using namespace clients::net;
using test_support::ServerBehaviour;
using test_support::TestCertificates;
using test_support::TestServer;

namespace {

class HttpTransportTest : public ::testing::Test {
 protected:
  // Must stay above certs, whose initialiser takes this folder's path: members are built in order
  // of declaration and destroyed in reverse.
  test_support::TempFolder folder{"ember-transport"};
  TestCertificates certs{folder.path()};
  // Settings under which certs.localhost verifies, because its authority is added through
  // extraCaFile. Tests that expect a TLS refusal use the same settings, so the refusal comes from
  // the certificate they chose and not from a missing authority.
  TransportSettings Trusting() const {
    TransportSettings settings;
    settings.extraCaFile = certs.caFile;
    settings.requestTimeout = std::chrono::milliseconds(5000);
    return settings;
  }
};

TEST_F(HttpTransportTest, SendsTheRequestAndReadsTheAnswer) {
  TestServer server(&certs.localhost);
  server.Answer(201, R"({"ok":true})", {{"X-Answer", "yes"}});
  HttpTransport transport(Trusting());
  const HttpResponse response = transport.Send({"POST", server.url("/v1/events"), {{"X-Game", "7"}}, "payload"});
  ASSERT_TRUE(response.answered()) << response.error;
  EXPECT_EQ(response.status, 201);
  EXPECT_EQ(response.body, R"({"ok":true})");
  // The server sent X-Answer; finding it as x-answer shows that the lookup ignores case, as HTTP
  // header names require.
  EXPECT_EQ(response.Header("x-answer").value_or(""), "yes");
  ASSERT_EQ(server.requestCount(), 1);
  const auto seen = server.received()[0];
  EXPECT_EQ(seen.path, "/v1/events");
  EXPECT_EQ(seen.body, "payload");
  EXPECT_EQ(seen.Header("X-Game"), "7");
}

TEST_F(HttpTransportTest, AcceptsAndInflatesGzipAnswers) {
  TestServer server(&certs.localhost);
  const std::string big(4000, 'a');
  server.Answer(200, "{\"text\":\"" + big + "\"}");
  HttpTransport transport(Trusting());
  const HttpResponse response = transport.Send({"GET", server.url(), {}, ""});
  ASSERT_TRUE(response.answered()) << response.error;
  EXPECT_NE(server.received()[0].Header("Accept-Encoding").find("gzip"), std::string::npos);
  EXPECT_EQ(response.Header("Content-Encoding").value_or(""), "gzip");
  // The wrapper around the text adds 11 characters, 9 in {"text":" and 2 in "}, so 4011 are
  // expected. That is the inflated size, although the Content-Encoding header still says gzip.
  EXPECT_EQ(response.body.size(), big.size() + 11);
}

// Each way a peer can fail a request ends in an error text, never in an answer.
TEST_F(HttpTransportTest, FaultsEndInAnErrorThatSaysWhat) {
  struct Case {
    const char* name;
    const TestCertificates::Pair* certificate;
    ServerBehaviour behaviour;
    std::size_t answerBytes;
    const char* errorHas;
    // Whether the request gets as far as the server's handler. A certificate refusal ends in the
    // handshake, before any HTTP is sent; a slow answer fails after the handler has the request.
    bool handlerRuns;
  };
  const Case cases[] = {
      {"untrusted certificate", &certs.untrusted, ServerBehaviour::Answer, 2, "certificate", false},
      {"certificate for another host", &certs.wrongHost, ServerBehaviour::Answer, 2, "127.0.0.1", false},
      {"server answers too slowly", &certs.localhost, ServerBehaviour::Slow, 2, "timed out", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestServer server(c.certificate);
    server.Answer(200, std::string(c.answerBytes, 'x'));
    server.SetBehaviour(c.behaviour, 60'000);  // far past the request's time-out
    TransportSettings settings = Trusting();
    // Long enough for a loaded machine's handshake, so the request reaches the handler first.
    settings.requestTimeout = std::chrono::milliseconds(c.behaviour == ServerBehaviour::Slow ? 1500 : 5000);
    HttpTransport transport(settings);
    const HttpResponse response = transport.Send({"POST", server.url(), {}, "{}"});
    EXPECT_FALSE(response.answered());
    EXPECT_EQ(response.status, 0);
    EXPECT_TRUE(response.body.empty());
    EXPECT_NE(response.error.find(c.errorHas), std::string::npos) << response.error;
    EXPECT_EQ(server.requestCount() > 0, c.handlerRuns);
  }
}

// An answer's body past the request's cap is not read: the status stands, the body is empty.
TEST_F(HttpTransportTest, ABodyOverTheCapIsDiscardedAndTheStatusStands) {
  for (const int status : {200, 202, 500}) {
    SCOPED_TRACE(status);
    TestServer server(&certs.localhost);
    // One byte past the cap is the smallest body that must be discarded; the body of exactly
    // JSON_BODY_LIMIT bytes further down must arrive whole. Together they pin the limit as
    // inclusive.
    server.Answer(status, std::string(JSON_BODY_LIMIT + 1, 'x'));
    HttpTransport transport(Trusting());
    const HttpResponse response = transport.Send({"POST", server.url(), {}, "{}"});
    ASSERT_TRUE(response.answered()) << response.error;
    EXPECT_EQ(response.status, status);
    EXPECT_TRUE(response.bodyDiscarded);
    EXPECT_TRUE(response.body.empty());
  }
  TestServer small(&certs.localhost);
  small.Answer(200, std::string(JSON_BODY_LIMIT, 'x'));
  HttpTransport transport(Trusting());
  const HttpResponse fits = transport.Send({"POST", small.url(), {}, "{}"});
  EXPECT_FALSE(fits.bodyDiscarded);
  EXPECT_EQ(fits.body.size(), JSON_BODY_LIMIT);
}

TEST_F(HttpTransportTest, AResetConnectionIsAnError) {
  test_support::ResettingServer server;
  HttpTransport transport(Trusting());
  const HttpResponse response = transport.Send({"POST", server.url(), {}, "{}"});
  EXPECT_FALSE(response.answered());
  EXPECT_FALSE(response.error.empty());
  // At least one accepted connection shows that the error came after connecting, not from a server
  // that could not be reached.
  EXPECT_GE(server.accepted(), 1);
}

TEST_F(HttpTransportTest, FollowsRedirectsToASmallLimit) {
  TestServer server(&certs.localhost);
  server.SetRoute([&](const httplib::Request& request, httplib::Response& response) {
    if (request.path == "/once") {
      response.set_redirect(server.url("/final"), 307);
      return true;
    }
    if (request.path.starts_with("/loop")) {
      // Each hop adds an x (/loop, /loopx, /loopxx), and every such path matches the prefix again,
      // so the chain ends only when the client gives up.
      response.set_redirect(server.url(request.path + "x"), 307);
      return true;
    }
    // False leaves the request to the answer set below, which is how /final gets "arrived".
    return false;
  });
  server.Answer(200, "arrived");
  HttpTransport transport(Trusting());
  const HttpResponse once = transport.Send({"POST", server.url("/once"), {}, "{}"});
  ASSERT_TRUE(once.answered()) << once.error;
  EXPECT_EQ(once.body, "arrived");

  const HttpResponse loop = transport.Send({"POST", server.url("/loop"), {}, "{}"});
  EXPECT_FALSE(loop.answered());
  EXPECT_NE(loop.error.find("redirect"), std::string::npos) << loop.error;
  // The count covers both sends: two requests for /once and /final, then at most six for the loop,
  // which is the first one plus five redirects.
  EXPECT_LE(server.requestCount(), 2 + 6);

  // A redirect to plain http is never followed, and the error says so.
  TestServer plain(nullptr);
  server.SetRoute([&](const httplib::Request&, httplib::Response& response) {
    response.set_redirect(plain.url("/insecure"), 302);
    return true;
  });
  const HttpResponse insecure = transport.Send({"POST", server.url("/anywhere"), {}, "{}"});
  EXPECT_FALSE(insecure.answered());
  EXPECT_NE(insecure.error.find("the server redirected to \"" + plain.url("/insecure") +
                                "\", which is not https; an insecure redirect is never followed"),
            std::string::npos)
      << insecure.error;
  // The error text alone would not prove that nothing was sent; the plain server's own count does.
  EXPECT_EQ(plain.requestCount(), 0);
}

// Plain http passes for loopback hosts only, and other schemes fail even there. No server or
// certificate is needed, as the check works on the URL alone.
TEST(HttpTransport, RefusesPlainHttpToOtherHostsBeforeSending) {
  struct Case {
    const char* url;
    bool accepted;
  };
  const Case cases[] = {
      {"https://collector.example/v2/events", true}, {"http://127.0.0.1:8080/", true},
      {"http://localhost/", true},                   {"http://collector.example/", false},
      {"ftp://127.0.0.1/", false},                   {"not a url", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(HttpTransport::CheckUrl(c.url).ok(), c.accepted) << HttpTransport::CheckUrl(c.url).error();
  }
  HttpTransport transport;
  const HttpResponse response = transport.Send({"POST", "http://collector.example/", {}, "{}"});
  // The refused flag sets this apart from a network failure, which would also leave an error text.
  EXPECT_TRUE(response.refused);
  EXPECT_NE(response.error.find("https"), std::string::npos);
}

TEST_F(HttpTransportTest, AbortCutsOffAHungRequest) {
  TestServer server(&certs.localhost);
  server.SetBehaviour(ServerBehaviour::Hang);
  HttpTransport transport(Trusting());
  std::thread aborter([&] {
    // Waiting until the server has the request makes Abort hit one in flight, not one that has yet
    // to start.
    server.WaitForRequests(1);
    transport.Abort();
  });
  const HttpResponse response = transport.Send({"POST", server.url(), {}, "{}"});
  aborter.join();
  EXPECT_FALSE(response.answered());
  // The request's own five-second time-out would also leave it unanswered, so the text is what
  // proves that the abort ended it.
  EXPECT_NE(response.error.find("shutting down"), std::string::npos) << response.error;
}

}  // namespace

namespace {

// A proxy from the environment is used for other hosts, never for this machine; the proxy named
// here is itself on 127.0.0.1 and closed, so nothing leaves the machine either way.
TEST_F(HttpTransportTest, AnEnvironmentProxyNeverCarriesALoopbackRequest) {
  TestServer server(&certs.localhost);
  // Set before the transport is built, so the variable is seen whether it is read at construction
  // or at the request. A request sent through this closed port would fail, so an answer means the
  // proxy was bypassed.
  setenv("https_proxy", "http://127.0.0.1:9", 1);
  HttpTransport transport(Trusting());
  const HttpResponse response = transport.Send({"GET", server.url(), {}, ""});
  // The environment belongs to the whole process, so the variable is removed before the check and
  // does not reach later tests.
  unsetenv("https_proxy");
  EXPECT_TRUE(response.answered()) << response.error;
}

}  // namespace
