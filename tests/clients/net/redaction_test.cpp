/*
 * Runs log-like strings through Redact and checks both sides of its contract: a secret must be
 * gone with a marker left in its place, and ordinary text must come back unchanged unless it is
 * very long. RegisterSecret feeds state that Redact consults, so it has to run before the table
 * that relies on it.
 */
#include "clients/net/redaction.h"

#include <gtest/gtest.h>

using clients::net::Redact;
using clients::net::RegisterSecret;

namespace {

TEST(Redaction, CredentialsAndAddressesNeverSurviveALogLine) {
  // The last row depends on this call, because its value stands in plain prose with no parameter
  // name, header or address form around it.
  RegisterSecret("registered-secret-value");
  const struct {
    const char* text;
    const char* secret;
  } cases[] = {
      {"GET https://127.0.0.1/me?fields=name&access_token=EAAB12345xyz", "EAAB12345xyz"},
      {"POST https://c.example/v2?api_key=k-999-live&x=1", "k-999-live"},
      {"header Authorization: Bearer abc.def.ghi", "abc.def.ghi"},
      {"{\"token\": \"tok_4242\", \"other\": 1}", "tok_4242"},
      {"{\"secret_key\":\"s3cr3t\"}", "s3cr3t"},
      {"password=hunter2;", "hunter2"},
      {"contact player.one+x@mail.example.org about it", "player.one+x@mail.example.org"},
      {"url-encoded player%40mail.example.org", "player%40mail.example.org"},
      {"the key registered-secret-value leaked", "registered-secret-value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string redacted = Redact(c.text);
    EXPECT_EQ(redacted.find(c.secret), std::string::npos) << redacted;
    // Either marker will do, since the rows mix credentials with mail addresses. Without this
    // check, a Redact that silently dropped the secret, or the whole line, would pass.
    EXPECT_TRUE(redacted.find("[redacted]") != std::string::npos || redacted.find("[email]") != std::string::npos)
        << redacted;
  }
}

TEST(Redaction, OrdinaryTextIsLeftAlone) {
  // These samples hold colons, digits, parentheses and the word "key", which a too greedy pattern
  // would take for credentials.
  for (const char* text : {"GameAnalytics: progression start World01:Level 3",
                           "Test: 3 events not delivered (status 503); attempt 2 failed, next in 1200 ms",
                           "the game key must be 1 to 128 letters"}) {
    EXPECT_EQ(Redact(text), text);
  }
  const std::string longText(5000, 'a');
  EXPECT_LT(Redact(longText).size(), 2100u);  // a server's long body is cut, not logged whole
}

}  // namespace
