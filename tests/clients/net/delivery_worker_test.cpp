#include "clients/net/delivery_worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "engine/log.h"
#include "engine/world.h"
#include "support/temp_folder.h"
#include "test_servers.h"

using namespace clients::net;
using namespace std::chrono_literals;
using test_support::ServerBehaviour;
using test_support::TestCertificates;
using test_support::TestServer;

namespace {

// Sends each event's payload as one JSON array to a fixed URL; records the reports it gets.
class RecordingChannel : public Channel {
 public:
  explicit RecordingChannel(std::string url) : url_(std::move(url)) {}
  std::optional<HttpRequest> BuildRequest(const std::vector<OutboxEvent>& events) override {
    std::string body = "[";
    // The size test adds a comma once something follows the bracket: payloads {"n":1} and {"n":2}
    // become [{"n":1},{"n":2}]. Payloads go in unescaped, so each must already be valid JSON.
    for (const OutboxEvent& e : events) body += (body.size() > 1 ? "," : "") + e.payload;
    body += "]";
    HttpRequest request{"POST", url_, {{"Content-Type", "application/json"}}, body};
    return request;
  }
  // Called for retried and dropped batches too, not just delivered ones. It runs inside Drain on
  // the draining thread, which is why the two vectors need no lock.
  void OnDelivered(const DeliveryReport& report) override {
    reports.push_back(report);
    threads.push_back(std::this_thread::get_id());
  }
  std::vector<DeliveryReport> reports;
  // Filled together with reports, so entry i is the thread that report i arrived on.
  std::vector<std::thread::id> threads;

 private:
  std::string url_;
};

// Counts log lines, not occurrences: a line holding the text twice counts once.
int CountContaining(const engine::LogCapture& log, std::string_view text) {
  return static_cast<int>(std::count_if(log.lines().begin(), log.lines().end(), [&](const engine::LogLine& line) {
    return line.text.find(text) != std::string::npos;
  }));
}

// Member order matters: the folder must exist before the certificates and the outbox are written
// into it, and it is destroyed after them. Workers are locals of the tests, so they end before any
// of these members.
class DeliveryWorkerTest : public ::testing::Test {
 protected:
  test_support::TempFolder folder{"ember-worker"};
  TestCertificates certs{folder.path()};
  std::shared_ptr<Outbox> outbox = std::make_shared<Outbox>(folder.path() / "test-outbox.db", "Test");
  std::shared_ptr<MainThreadInbox> inbox = std::make_shared<MainThreadInbox>();

  // Gives each caller its own copy to adjust, while the outbox inside stays the fixture's shared
  // one.
  ChannelSettings Settings(std::size_t batch = 10) {
    ChannelSettings settings;
    settings.name = "Test";
    settings.outbox = outbox;
    settings.batchLimit = batch;
    // First ceiling and cap of the backoff: the waits are at most 5, 10, 20, 40, 40 ms and so on,
    // which keeps tests with several retries short.
    settings.retry = {5ms, 40ms};
    // The servers' certificates come from a test authority, so without this file the handshake
    // with a good server would fail as well.
    settings.transport.extraCaFile = certs.caFile;
    settings.transport.requestTimeout = 5s;  // a loaded machine's handshakes fit in it
    return settings;
  }
  // Drains the inbox (as the frame does) until `count` reports arrived; bounded generously, as a
  // loaded machine may take seconds over a few handshakes.
  bool WaitForReports(RecordingChannel& channel, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (channel.reports.size() < count && std::chrono::steady_clock::now() < deadline) {
      // Sleeps only when the drain ran nothing, so reports that are already queued are taken
      // without a pause.
      if (inbox->Drain() == 0) std::this_thread::sleep_for(5ms);
    }
    // One drain can run several reports, so more than `count` may be there; callers that need an
    // exact number must check it themselves.
    return channel.reports.size() >= count;
  }
};

TEST_F(DeliveryWorkerTest, AcceptedEventsLeaveTheOutboxAndTheReportArrivesOnTheMainThread) {
  TestServer server(&certs.localhost);
  // Both events are queued before the worker is added and fit the batch limit of 10, so one
  // request and one report are expected for the two.
  const std::string a = outbox->Append(R"({"n":1})");
  const std::string b = outbox->Append(R"({"n":2})");
  auto channel = std::make_shared<RecordingChannel>(server.url("/events"));
  DeliveryWorker worker;
  worker.Add(Settings(), channel, inbox);
  ASSERT_TRUE(WaitForReports(*channel, 1));
  EXPECT_EQ(channel->reports[0].outcome, DeliveryReport::Outcome::Delivered);
  EXPECT_EQ(channel->reports[0].eventIds, (std::vector<std::string>{a, b}));
  EXPECT_EQ(channel->threads[0], std::this_thread::get_id());
  EXPECT_EQ(outbox->size(), 0u);
  // Asserted rather than expected, because the next line indexes the first request.
  ASSERT_EQ(server.requestCount(), 1);
  EXPECT_EQ(server.received()[0].body, R"([{"n":1},{"n":2}])");
}

// Every kind of answer ends one of three ways: delivered (any 2xx, whatever its body), kept for a
// retry with a growing backoff (TLS refusals too), or dropped for good with one log line.
TEST_F(DeliveryWorkerTest, EachFaultKindEndsAsItShould) {
  using Outcome = DeliveryReport::Outcome;
  struct Case {
    const char* name;
    const TestCertificates::Pair* certificate;
    int status;
    ServerBehaviour behaviour;
    std::string body;
    Outcome outcome;
    const char* logHas;
  };
  const Case cases[] = {
      {"200", &certs.localhost, 200, ServerBehaviour::Answer, "{}", Outcome::Delivered, nullptr},
      {"200 with a malformed body", &certs.localhost, 200, ServerBehaviour::Answer, "{not json", Outcome::Delivered, nullptr},
      {"400", &certs.localhost, 400, ServerBehaviour::Answer, "bad event", Outcome::Dropped, "refused 1 event for good (status 400, body \"bad event\")"},
      {"404", &certs.localhost, 404, ServerBehaviour::Answer, "", Outcome::Dropped, "status 404, no body"},
      {"408", &certs.localhost, 408, ServerBehaviour::Answer, "", Outcome::Retrying, "(status 408)"},
      {"429", &certs.localhost, 429, ServerBehaviour::Answer, "", Outcome::Retrying, "(status 429)"},
      {"500", &certs.localhost, 500, ServerBehaviour::Answer, "", Outcome::Retrying, "(status 500)"},
      {"503", &certs.localhost, 503, ServerBehaviour::Answer, "", Outcome::Retrying, "(status 503)"},
      {"slow answer", &certs.localhost, 200, ServerBehaviour::Slow, "{}", Outcome::Retrying, "timed out"},
      {"200 with a body over the cap", &certs.localhost, 200, ServerBehaviour::Answer, std::string(JSON_BODY_LIMIT + 10, 'x'), Outcome::Delivered, nullptr},
      {"503 with a body over the cap", &certs.localhost, 503, ServerBehaviour::Answer, std::string(JSON_BODY_LIMIT + 10, 'x'), Outcome::Retrying, "(status 503)"},
      {"untrusted certificate", &certs.untrusted, 200, ServerBehaviour::Answer, "{}", Outcome::Retrying, "certificate"},
      {"certificate for another host", &certs.wrongHost, 200, ServerBehaviour::Answer, "{}", Outcome::Retrying, "127.0.0.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::LogCapture log;
    auto box = std::make_shared<Outbox>(folder.path() / (std::string("fault-") + c.name + ".db"), "Test");
    box->Append(R"({"n":1})");
    TestServer server(c.certificate);
    server.Answer(c.status, c.body);
    server.SetBehaviour(c.behaviour, 60'000);  // far past the request's time-out
    auto channel = std::make_shared<RecordingChannel>(server.url());
    ChannelSettings settings = Settings();
    settings.outbox = box;
    if (c.behaviour == ServerBehaviour::Slow) settings.transport.requestTimeout = 300ms;
    DeliveryWorker worker;
    worker.Add(settings, channel, inbox);
    const std::size_t reports = c.outcome == Outcome::Retrying ? 3 : 1;
    ASSERT_TRUE(WaitForReports(*channel, reports));
    // The counts are taken once the worker has stopped: a retry that was due may still go in
    // the shutdown's flush, and its report is then in the inbox.
    ASSERT_TRUE(worker.Shutdown(20s));
    inbox->Drain();
    EXPECT_EQ(channel->reports[0].outcome, c.outcome);
    if (c.outcome == Outcome::Retrying) {
      for (std::size_t i = 0; i < reports; ++i) {
        EXPECT_EQ(channel->reports[i].failuresInARow, static_cast<int>(i + 1));
        EXPECT_LE(channel->reports[i].retryIn, 5ms * (1 << i));
      }
      EXPECT_EQ(box->size(), 1u);
      EXPECT_EQ(box->retryState().failures, static_cast<int>(channel->reports.size()));
    } else {
      EXPECT_EQ(box->size(), 0u);
      EXPECT_EQ(box->retryState().failures, 0);
    }
    if (c.logHas != nullptr) {
      EXPECT_GE(CountContaining(log, c.logHas), 1) << c.logHas;
    }
    if (c.outcome == Outcome::Dropped) {
      EXPECT_EQ(CountContaining(log, "for good"), 1);
    }
    if (c.certificate != &certs.localhost) {
      EXPECT_EQ(server.requestCount(), 0);  // the handshake never completes
    }
    channel->reports.clear();
  }
}

// A refused key or token is no fault of the events: they stay, the channel sends nothing more
// this run (one error line), and the next start tries again.
TEST_F(DeliveryWorkerTest, ARefusedKeyKeepsTheEventsStopsTheChannelForTheRunAndTheNextStartSends) {
  for (const int status : {401, 403}) {
    SCOPED_TRACE(status);
    engine::LogCapture log;
    auto box = std::make_shared<Outbox>(folder.path() / ("refused-" + std::to_string(status) + ".db"), "Test");
    box->Append(R"({"n":1})");
    TestServer server(&certs.localhost);
    server.Answer(status, "{\"error\":\"bad key\"}");
    auto channel = std::make_shared<RecordingChannel>(server.url());
    ChannelSettings settings = Settings();
    settings.outbox = box;
    {
      DeliveryWorker worker;
      worker.Add(settings, channel, inbox);
      ASSERT_TRUE(WaitForReports(*channel, 1));
      EXPECT_EQ(channel->reports[0].outcome, DeliveryReport::Outcome::Refused);
      box->Append(R"({"n":2})");
      worker.Wake();
      EXPECT_FALSE(server.WaitForRequests(2, 300)) << "sent again in the same run";
      ASSERT_TRUE(worker.Shutdown(20s));
    }
    EXPECT_EQ(box->size(), 2u);
    EXPECT_EQ(box->retryState().failures, 0);
    EXPECT_EQ(log.Count("Test: the service refused the key or token (status " + std::to_string(status) +
                        ", body \"{\"error\":\"bad key\"}\"); nothing more is sent this run; the events (1 queued) "
                        "are kept and sent again at the next start"),
              1);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "refused the key or token"));

    server.Answer(200);
    DeliveryWorker nextStart;
    nextStart.Add(settings, channel, inbox);
    ASSERT_TRUE(WaitForReports(*channel, 2));
    EXPECT_EQ(channel->reports[1].outcome, DeliveryReport::Outcome::Delivered);
    EXPECT_EQ(box->size(), 0u);
    channel->reports.clear();
  }
}

// The network library is opened at the first request. Where it is missing nothing is lost: one
// error names it, nothing is sent, the events stay queued for a run that has it.
TEST_F(DeliveryWorkerTest, WithoutTheNetworkLibraryTheEventsStayQueuedAndARunWithItSendsThem) {
  engine::LogCapture log;
  TestServer server(&certs.localhost);
  outbox->Append(R"({"n":1})");
  auto channel = std::make_shared<RecordingChannel>(server.url("/events"));
  {
    DeliveryWorker worker("libcurl-missing.so.4");
    worker.Add(Settings(1), channel, inbox);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!log.Contains("cannot load") && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    outbox->Append(R"({"n":2})");
    worker.Wake();
    EXPECT_FALSE(server.WaitForRequests(1, 300));
    ASSERT_TRUE(worker.Shutdown(20s));
  }
  EXPECT_EQ(log.Count("network library: cannot load \"libcurl-missing.so.4\" (libcurl-missing.so.4: cannot open shared "
                      "object file: No such file or directory); nothing is sent this run and queued events stay on "
                      "this machine (the package libcurl4 provides it)"),
            1);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "libcurl-missing.so.4"));
  EXPECT_TRUE(channel->reports.empty());
  EXPECT_EQ(outbox->size(), 2u);
  EXPECT_EQ(outbox->retryState().failures, 0);

  DeliveryWorker nextStart;
  nextStart.Add(Settings(), channel, inbox);
  ASSERT_TRUE(WaitForReports(*channel, 1));
  EXPECT_EQ(channel->reports[0].outcome, DeliveryReport::Outcome::Delivered);
  EXPECT_EQ(outbox->size(), 0u);
  ASSERT_EQ(server.requestCount(), 1);
  EXPECT_EQ(server.received()[0].body, R"([{"n":1},{"n":2}])");
}

TEST_F(DeliveryWorkerTest, RetryAfterIsHonouredAndTheBackoffSurvivesARestart) {
  TestServer server(&certs.localhost);
  server.Answer(503, "", {{"Retry-After", "120"}});
  outbox->Append("{}");
  auto channel = std::make_shared<RecordingChannel>(server.url());
  ChannelSettings settings = Settings();
  // The first backoff is at most 5 ms, so a wait of 120 s can come only from the header. The cap
  // is raised to 10 minutes so that the 120 s lie below it.
  settings.retry = {5ms, 10min};
  {
    DeliveryWorker worker;
    worker.Add(settings, channel, inbox);
    ASSERT_TRUE(WaitForReports(*channel, 1));
    EXPECT_GE(channel->reports[0].retryIn, 120s);
  }
  // Read after the first worker is gone, so nothing can change the state between here and the
  // restart.
  const RetryState stored = outbox->retryState();
  EXPECT_EQ(stored.failures, 1);
  // The next attempt is stored as wall-clock time, which still has a meaning in a later run. The
  // 20 s of slack below the 120 s cover the time since the report was made.
  EXPECT_GE(stored.nextAttemptMs, NowUnixMs() + 100'000);

  // A new run on the same outbox waits out the backoff instead of sending at once.
  server.Answer(200);
  DeliveryWorker restarted;
  restarted.Add(settings, channel, inbox);
  // A wake must not cut a stored backoff short, even though an event is waiting.
  restarted.Wake();
  // The count includes the first worker's request, so a second one would mean that the restarted
  // worker had sent.
  EXPECT_FALSE(server.WaitForRequests(2, 300));
  EXPECT_EQ(outbox->size(), 1u);
}

TEST_F(DeliveryWorkerTest, OfflineThenBackDeliversEverythingInOrderOfCreation) {
  test_support::ResettingServer offline;
  std::vector<std::string> ids;
  for (int i = 0; i < 7; ++i) ids.push_back(outbox->Append("{\"n\":" + std::to_string(i) + "}"));
  // The service is unreachable first: the events are kept and retried.
  auto offlineChannel = std::make_shared<RecordingChannel>(offline.url());
  {
    DeliveryWorker worker;
    worker.Add(Settings(3), offlineChannel, inbox);
    ASSERT_TRUE(WaitForReports(*offlineChannel, 2));
  }
  EXPECT_EQ(outbox->size(), 7u);
  for (int i = 7; i < 10; ++i) ids.push_back(outbox->Append("{\"n\":" + std::to_string(i) + "}"));
  // Clears the failure count and the next attempt time left by the offline run, so the new worker
  // has no backoff to wait out.
  outbox->SetRetryState({});

  TestServer server(&certs.localhost);
  auto channel = std::make_shared<RecordingChannel>(server.url());
  DeliveryWorker worker;
  worker.Add(Settings(3), channel, inbox);
  // Ten events in batches of three go out as 3, 3, 3 and 1, which makes four reports.
  ASSERT_TRUE(WaitForReports(*channel, 4));
  std::vector<std::string> arrived;
  for (const DeliveryReport& report : channel->reports) {
    EXPECT_EQ(report.outcome, DeliveryReport::Outcome::Delivered);
    arrived.insert(arrived.end(), report.eventIds.begin(), report.eventIds.end());
  }
  // The ids were collected in the order of the appends, so this also shows that events queued
  // offline go ahead of the later three.
  EXPECT_EQ(arrived, ids);
  std::string bodies;
  for (const auto& r : server.received()) bodies += r.body;
  // Joining the bodies keeps the brackets, so the batch boundaries are checked along with the
  // order.
  EXPECT_EQ(bodies, R"([{"n":0},{"n":1},{"n":2}][{"n":3},{"n":4},{"n":5}][{"n":6},{"n":7},{"n":8}][{"n":9}])");
}

TEST_F(DeliveryWorkerTest, PausedChannelsSendNothingUntilResumed) {
  TestServer server(&certs.localhost);
  auto channel = std::make_shared<RecordingChannel>(server.url());
  DeliveryWorker worker;
  // Paused before the channel is added, so there is no moment in which the worker could send.
  worker.SetApplicationPaused(true);
  worker.Add(Settings(), channel, inbox);
  outbox->Append("{}");
  worker.Wake();
  EXPECT_FALSE(server.WaitForRequests(1, 200));
  // No wake follows: resuming must by itself get the waiting event sent.
  worker.SetApplicationPaused(false);
  EXPECT_TRUE(server.WaitForRequests(1));
}

// A channel not ready to send (no settings yet, a delay of its own) declines; the wake that
// follows its change sends what waited, however soon the worker had looked.
TEST_F(DeliveryWorkerTest, AChannelThatDeclinedSendsAfterTheNextWake) {
  // Declines by returning no request until `ready` is set. The worker calls BuildRequest on its
  // own thread while the test reads and writes the flags, so both are atomic.
  struct NotReadyYet : RecordingChannel {
    using RecordingChannel::RecordingChannel;
    std::optional<HttpRequest> BuildRequest(const std::vector<OutboxEvent>& events) override {
      // Counted before the check, so a decline counts as well; the test waits for exactly that.
      ++asked;
      if (!ready) return std::nullopt;
      return RecordingChannel::BuildRequest(events);
    }
    std::atomic<bool> ready{false};
    std::atomic<int> asked{0};
  };
  TestServer server(&certs.localhost);
  outbox->Append(R"({"n":1})");
  auto channel = std::make_shared<NotReadyYet>(server.url());
  DeliveryWorker worker;
  worker.Add(Settings(), channel, inbox);
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (channel->asked == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  ASSERT_GE(channel->asked, 1);
  // Must precede the wake. The other way round, the worker could ask, be declined once more and go
  // back to waiting with no further wake to come.
  channel->ready = true;
  worker.Wake();
  ASSERT_TRUE(WaitForReports(*channel, 1));
  // The first report is already the delivery, so a decline makes no report of its own.
  EXPECT_EQ(channel->reports[0].outcome, DeliveryReport::Outcome::Delivered);
  EXPECT_EQ(outbox->size(), 0u);
}

TEST_F(DeliveryWorkerTest, ShutdownWithAHungServerIsBoundedAndKeepsTheEvents) {
  TestServer server(&certs.localhost);
  server.SetBehaviour(ServerBehaviour::Hang);
  for (int i = 0; i < 3; ++i) outbox->Append("{}");
  auto channel = std::make_shared<RecordingChannel>(server.url());
  ChannelSettings settings = Settings();
  // Well above the 10 s bound below, so an exit that waited for the time-out would fail the test.
  settings.transport.requestTimeout = 30s;
  DeliveryWorker worker;
  worker.Add(settings, channel, inbox);
  // The request must be at the server before the shutdown starts, or there would be nothing to cut
  // off.
  ASSERT_TRUE(server.WaitForRequests(1));
  const auto start = std::chrono::steady_clock::now();
  // The server hangs far longer than any bound here: the exit ends by cutting the request off,
  // never by the server's answer or the request's own time-out. The bound leaves a loaded
  // machine time to end the thread once the cut-off is made.
  EXPECT_TRUE(worker.Shutdown(2s));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_EQ(outbox->size(), 3u);
  EXPECT_EQ(outbox->retryState().failures, 0);  // a cut-off is not the service's failure
  // The inbox was not drained earlier in this test, so zero means the cut-off request produced no
  // report at all.
  EXPECT_EQ(inbox->Drain(), 0u);
}

// Clean exits against a service slower than the exit's bound, each with a batch waiting for
// its delay: what the service took, kept from the run that measured it, lets no exit start a
// request it would have to cut off, which the service (holding the whole request) would count
// again at the next start. Each event is then sent once.
TEST_F(DeliveryWorkerTest, NoExitStartsARequestTheServiceCannotAnswerInTimeEvenInALaterRun) {
  TestServer server(&certs.localhost);
  server.SetBehaviour(ServerBehaviour::Slow, 1500);
  auto channel = std::make_shared<RecordingChannel>(server.url());
  outbox->Append("{}");
  {
    DeliveryWorker worker;
    worker.Add(Settings(), channel, inbox);
    ASSERT_TRUE(WaitForReports(*channel, 1));
    worker.Shutdown();
  }
  for (int run = 0; run < 10; ++run) {
    ChannelSettings settings = Settings(100);  // never a full batch, which would go at once
    settings.batchDelay = 3s;  // as the game's: the exit finds the batch still waiting
    DeliveryWorker worker;
    worker.Add(settings, channel, inbox);
    for (int i = 0; i < 4; ++i) outbox->Append("{}");
    worker.Wake();
    worker.Shutdown();
  }
  EXPECT_EQ(server.requestCount(), 1) << "exits started requests they then cut off";
  EXPECT_EQ(outbox->size(), 40u);
}

TEST_F(DeliveryWorkerTest, ReportsReachTheGameInThePlatformEventsPhase) {
  // Drains the inbox when the world runs its platform events, as a game-side client would, and
  // notes the frame each time.
  struct Listener : PlatformEventsListener {
    explicit Listener(std::shared_ptr<MainThreadInbox> box) : inbox(std::move(box)) {}
    void OnPlatformEvents(engine::World& world) override {
      frames.push_back(world.time().frameCount());
      inbox->Drain();
    }
    std::shared_ptr<MainThreadInbox> inbox;
    std::vector<std::int64_t> frames;
  };
  engine::WorldSettings worldSettings;
  worldSettings.assetsDir = EMBER_ASSETS_DIR;
  worldSettings.dataDir = folder.path() / "world";
  engine::World world(worldSettings);
  auto listener = std::make_shared<Listener>(inbox);
  PumpEachFrame(world, listener);
  int ran = 0;
  // Post only queues the job; it runs at the next drain, which here takes a frame.
  inbox->Post([&] { ++ran; });
  EXPECT_EQ(ran, 0);
  world.Frame(1.0f / 60);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(listener->frames.size(), 1u);
  // Works only if the pump does not own the listener: this is then its last owner, and the next
  // frame finds no target. The second job stays in the inbox, so `ran` remains 1.
  listener.reset();
  inbox->Post([&] { ++ran; });
  world.Frame(1.0f / 60);  // the pump's target is gone: nothing runs, nothing breaks
  EXPECT_EQ(ran, 1);
}

// The ceiling is the first delay doubled for each further failure, held at the cap, then
// multiplied by a jitter fraction from 0 to 1. For the fifth failure that is 2000 ms times 16, or
// 32 s, and half of it with a fraction of 0.5.
TEST(Backoff, FullJitterUnderADoublingCeilingAndTheRetryAfterForms) {
  const RetryPolicy policy{2000ms, 15min};
  EXPECT_EQ(BackoffDelay(policy, 1, 1.0), 2000ms);
  EXPECT_EQ(BackoffDelay(policy, 2, 1.0), 4000ms);
  EXPECT_EQ(BackoffDelay(policy, 5, 1.0), 32000ms);
  EXPECT_EQ(BackoffDelay(policy, 5, 0.5), 16000ms);
  EXPECT_EQ(BackoffDelay(policy, 5, 0.0), 0ms);
  // With these values the cap takes over at the tenth failure: 2000 ms times 512 is 1024 s, above
  // the 900 s of 15 minutes. At 1000 failures the doubled value no longer fits a 64-bit integer,
  // so the growth must be limited before it overflows.
  EXPECT_EQ(BackoffDelay(policy, 40, 1.0), 15min);
  EXPECT_EQ(BackoffDelay(policy, 1000, 1.0), 15min);

  const std::int64_t now = 1'700'000'000'000;  // 2023-11-14 22:13:20 UTC
  EXPECT_EQ(ParseRetryAfter("30", now), 30s);
  EXPECT_EQ(ParseRetryAfter(" 0 ", now), 0s);
  // The date form becomes a wait relative to `now`: this one lies a minute ahead, hence 60 s.
  EXPECT_EQ(ParseRetryAfter("Tue, 14 Nov 2023 22:14:20 GMT", now), 60s);
  // Unusable values give no value at all, which differs from "0", a valid request for no wait.
  EXPECT_EQ(ParseRetryAfter("-5", now), std::nullopt);
  EXPECT_EQ(ParseRetryAfter("soon", now), std::nullopt);
  EXPECT_EQ(ParseRetryAfter("", now), std::nullopt);
}

}  // namespace
