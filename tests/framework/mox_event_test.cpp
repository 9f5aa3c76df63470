/*
 * Subscribes recording listeners to a MoxEvent, raises it, and compares who was called, in which
 * order and with what value. The small cases share one log, which RaiseAndTake empties after each
 * raise. Some listeners change the event from inside their own callback, which pins down the
 * central rule: a raise calls the subscriptions it started with, and edits count from the next
 * raise on. The bulk tests repeat this with thousands of subscribers, and the last tests cover
 * virtual members, class-wide events and how payloads reach several subscribers.
 */
#include "framework/mox_event.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;
using IntEvent = MoxEvent<int>;

// Writes "<name>:<value>" for every call, so a test compares who was called, in which order.
struct Listener {
  std::string name;
  Log* log;

  void OnThing(int value) { log->push_back(name + ":" + std::to_string(value)); }
  void OnOther(int value) { log->push_back(name + ":" + std::to_string(value)); }
  void OnThingConst(int value) const { log->push_back(name + ":" + std::to_string(value)); }
};

// A free function has no object to carry a log pointer, so FreeOnThing goes through this global.
// It is non-null only while a MoxEventTest exists.
Log* gFreeLog = nullptr;
void FreeOnThing(int value) { gFreeLog->push_back("free:" + std::to_string(value)); }

class MoxEventTest : public ::testing::Test {
 protected:
  MoxEventTest() { gFreeLog = &log; }
  ~MoxEventTest() override { gFreeLog = nullptr; }

  // Raises once and returns just what that raise logged. The swap leaves the shared log empty, so
  // a second call in the same test doesn't see lines of the first.
  Log RaiseAndTake(int value) {
    event.Raise(value);
    Log taken;
    taken.swap(log);
    return taken;
  }

  Log log;
  IntEvent event;
  Listener a{"a", &log};
  Listener b{"b", &log};
  Listener c{"c", &log};
};

TEST_F(MoxEventTest, RaiseCallsSubscribersInSubscriptionOrder) {
  const Listener constant{"const", &log};
  event.Subscribe<&Listener::OnThing>(b);
  event.Subscribe<FreeOnThing>();
  event.Subscribe<&Listener::OnThingConst>(constant);
  event.Subscribe<&Listener::OnThing>(a);

  EXPECT_EQ(event.size(), 4u);
  EXPECT_EQ(RaiseAndTake(7), (Log{"b:7", "free:7", "const:7", "a:7"}));
}

TEST_F(MoxEventTest, RaiseWithoutSubscribersDoesNothing) {
  EXPECT_TRUE(event.empty());
  EXPECT_EQ(RaiseAndTake(1), Log{});
  EXPECT_TRUE(event.empty());
}

TEST_F(MoxEventTest, ClearRemovesEverySubscription) {
  event.Subscribe<&Listener::OnThing>(a);
  event.Subscribe<FreeOnThing>();
  event.Clear();
  EXPECT_TRUE(event.empty());
  EXPECT_EQ(event.size(), 0u);
  EXPECT_EQ(RaiseAndTake(1), Log{});
}

// Subscription edits applied in order, then one raise.
enum class Action { SUBSCRIBE, UNSUBSCRIBE };
enum class Callback { A_THING, A_OTHER, B_THING, FREE };
struct Edit {
  Action action;
  Callback callback;
};

// Turns one runtime Edit into a call on the event. The callback is a template argument of
// Subscribe and Unsubscribe and must be known at compile time, so each Callback value needs its
// own case.
void Apply(IntEvent& event, Listener& a, Listener& b, Edit edit) {
  const bool add = edit.action == Action::SUBSCRIBE;
  switch (edit.callback) {
    case Callback::A_THING:
      add ? event.Subscribe<&Listener::OnThing>(a) : event.Unsubscribe<&Listener::OnThing>(a);
      break;
    case Callback::A_OTHER:
      add ? event.Subscribe<&Listener::OnOther>(a) : event.Unsubscribe<&Listener::OnOther>(a);
      break;
    case Callback::B_THING:
      add ? event.Subscribe<&Listener::OnThing>(b) : event.Unsubscribe<&Listener::OnThing>(b);
      break;
    case Callback::FREE:
      add ? event.Subscribe<FreeOnThing>() : event.Unsubscribe<FreeOnThing>();
      break;
  }
}

// Replays each edit list on an emptied event and raises once with 1. In the first case the list a,
// b, a loses its last a and gives a:1, b:1; removing the earlier one would give b:1, a:1, so the
// expected order tells the two apart.
TEST_F(MoxEventTest, UnsubscribeRemovesTheMostRecentMatchOnly) {
  constexpr auto SUB = Action::SUBSCRIBE;
  constexpr auto UNSUB = Action::UNSUBSCRIBE;
  const struct {
    const char* name;
    std::vector<Edit> edits;
    Log expected;
  } cases[] = {
      {"twice on one object, around another: the later one goes",
       {{SUB, Callback::A_THING}, {SUB, Callback::B_THING}, {SUB, Callback::A_THING},
        {UNSUB, Callback::A_THING}},
       {"a:1", "b:1"}},
      {"a second removal takes the earlier one",
       {{SUB, Callback::A_THING}, {SUB, Callback::B_THING}, {SUB, Callback::A_THING},
        {UNSUB, Callback::A_THING}, {UNSUB, Callback::A_THING}},
       {"b:1"}},
      {"re-subscribing after a removal appends at the end",
       {{SUB, Callback::A_THING}, {SUB, Callback::B_THING}, {UNSUB, Callback::A_THING},
        {SUB, Callback::A_THING}},
       {"b:1", "a:1"}},
      {"same member on another object is not a match",
       {{SUB, Callback::A_THING}, {UNSUB, Callback::B_THING}},
       {"a:1"}},
      // OnOther has the same body as OnThing: identity must not depend on the code.
      {"another member of the same object is not a match",
       {{SUB, Callback::A_THING}, {UNSUB, Callback::A_OTHER}},
       {"a:1"}},
      {"removing from an empty event does nothing", {{UNSUB, Callback::A_THING}}, {}},
      {"free function removes like a member",
       {{SUB, Callback::FREE}, {SUB, Callback::A_THING}, {SUB, Callback::FREE},
        {UNSUB, Callback::FREE}},
       {"free:1", "a:1"}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    // The event is shared by all cases, and some leave subscriptions behind that would otherwise
    // answer in the next case.
    event.Clear();
    for (const Edit& edit : test.edits) Apply(event, a, b, edit);
    EXPECT_EQ(event.size(), test.expected.size());
    EXPECT_EQ(RaiseAndTake(1), test.expected);
  }
}

// On its first call, changes the event it listens to.
struct Changer {
  enum class Change { ADD_C, REMOVE_B, REMOVE_B_TWICE, REMOVE_SELF, CLEAR, REMOVE_B_THEN_CLEAR };

  std::string name;
  Log* log;
  IntEvent* event;
  Listener* b;
  Listener* c;
  Change change;
  bool done = false;
  std::size_t sizeAfterChange = 0;

  void OnThing(int value) {
    log->push_back(name + ":" + std::to_string(value));
    if (done) return;
    done = true;
    switch (change) {
      case Change::ADD_C: event->Subscribe<&Listener::OnThing>(*c); break;
      case Change::REMOVE_B: event->Unsubscribe<&Listener::OnThing>(*b); break;
      // b is subscribed once, so the second call meets a subscription already removed in this
      // raise and must not count it off again.
      case Change::REMOVE_B_TWICE:
        event->Unsubscribe<&Listener::OnThing>(*b);
        event->Unsubscribe<&Listener::OnThing>(*b);
        break;
      case Change::REMOVE_SELF: event->Unsubscribe<&Changer::OnThing>(*this); break;
      case Change::CLEAR: event->Clear(); break;
      case Change::REMOVE_B_THEN_CLEAR:
        event->Unsubscribe<&Listener::OnThing>(*b);
        event->Clear();
        break;
    }
    sizeAfterChange = event->size();
  }
};

// Each case lists what the raise containing the change calls and what the following raise calls.
// With REMOVE_B and the changer first, x runs and drops b, yet b still gets 1; raising 2 then
// reaches x alone.
TEST_F(MoxEventTest, ChangesDuringARaiseTakeEffectFromTheNextRaise) {
  using Change = Changer::Change;
  const struct {
    const char* name;
    Change change;
    bool changerFirst;
    Log firstRaise;
    Log secondRaise;
  } cases[] = {
      {"an added callback waits for the next raise", Change::ADD_C, true, {"x:1", "b:1"},
       {"x:2", "b:2", "c:2"}},
      {"a callback removed ahead is still called", Change::REMOVE_B, true, {"x:1", "b:1"},
       {"x:2"}},
      {"a callback removed behind is gone next time", Change::REMOVE_B, false, {"b:1", "x:1"},
       {"x:2"}},
      {"a second removal of a single subscription does nothing", Change::REMOVE_B_TWICE, true,
       {"x:1", "b:1"}, {"x:2"}},
      {"a callback that removes itself", Change::REMOVE_SELF, true, {"x:1", "b:1"}, {"b:2"}},
      {"clearing during a raise finishes the raise", Change::CLEAR, true, {"x:1", "b:1"}, {}},
      {"clearing after a removal in the same raise", Change::REMOVE_B_THEN_CLEAR, true,
       {"x:1", "b:1"}, {}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    // Besides emptying the list, this drops the previous iteration's changer, which no longer
    // exists, before anything is raised again.
    event.Clear();
    Changer changer{"x", &log, &event, &b, &c, test.change};
    if (test.changerFirst) event.Subscribe<&Changer::OnThing>(changer);
    event.Subscribe<&Listener::OnThing>(b);
    if (!test.changerFirst) event.Subscribe<&Changer::OnThing>(changer);

    EXPECT_EQ(RaiseAndTake(1), test.firstRaise);
    // The size counts what the next raise will call, also while this one still runs.
    EXPECT_EQ(changer.sizeAfterChange, test.secondRaise.size());
    EXPECT_EQ(event.size(), test.secondRaise.size());
    EXPECT_EQ(RaiseAndTake(2), test.secondRaise);
  }
}

// Many subscribers, removed in bulk: the event against a plain list that applies the same
// rules (append; remove the most recent match), after every batch of edits.
struct Numbered {
  int id;
  std::vector<int>* calls;
  void OnThing(int) { calls->push_back(id); }
  // The sign tells the two members apart in the recorded calls, so an id used with OnOther must
  // not be 0.
  void OnOther(int) { calls->push_back(-id); }
};

struct Model {
  std::vector<std::pair<const Numbered*, bool>> entries;  // {listener, OnOther}
  void Remove(const Numbered* listener, bool other) {
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      if (it->first == listener && it->second == other) {
        // A reverse iterator's base() lies one element past the one it refers to, hence the extra
        // step. With three entries and it on the last, it.base() is end() and std::next(it).base()
        // points at the last entry.
        entries.erase(std::next(it).base());
        return;
      }
    }
  }
  std::vector<int> Calls() const {
    std::vector<int> out;
    for (const auto& [listener, other] : entries) out.push_back(other ? -listener->id : listener->id);
    return out;
  }
};

// Starts with 9000 subscriptions, three for each of 3000 listeners, and removes them in batches
// under four removal orders. After each batch the event's size and calls must equal the model's.
TEST(MoxEventBulk, RemovingManyKeepsTheOrderOfTheRest) {
  constexpr int COUNT = 3000;
  enum class Order { OLDEST_FIRST, NEWEST_FIRST, EVERY_OTHER, SHUFFLED };
  for (Order order : {Order::OLDEST_FIRST, Order::NEWEST_FIRST, Order::EVERY_OTHER, Order::SHUFFLED}) {
    SCOPED_TRACE(static_cast<int>(order));
    std::vector<int> calls;
    std::vector<Numbered> listeners;
    // The vector is filled completely before anything is subscribed: the model and the removal
    // list keep addresses of its elements, which a later reallocation would invalidate.
    for (int i = 1; i <= COUNT; ++i) listeners.push_back({i, &calls});
    IntEvent event;
    Model model;
    // Each listener twice on OnThing around one OnOther, so removals have to find the newest.
    for (int round = 0; round < 3; ++round) {
      for (Numbered& l : listeners) {
        if (round == 1) {
          event.Subscribe<&Numbered::OnOther>(l);
        } else {
          event.Subscribe<&Numbered::OnThing>(l);
        }
        model.entries.push_back({&l, round == 1});
      }
    }
    std::vector<std::pair<Numbered*, bool>> removals;
    // Each listener appears twice with OnThing: its first entry takes the subscription of round 2,
    // its second that of round 0.
    for (int repeat = 0; repeat < 2; ++repeat) {
      for (Numbered& l : listeners) removals.push_back({&l, false});
    }
    for (Numbered& l : listeners) removals.push_back({&l, true});
    if (order == Order::NEWEST_FIRST) std::reverse(removals.begin(), removals.end());
    if (order == Order::EVERY_OTHER) {
      std::stable_partition(removals.begin(), removals.end(), [](const auto& r) { return r.first->id % 2 == 0; });
    }
    if (order == Order::SHUFFLED) {
      // A fixed start value and unsigned wrap-around give the same shuffle in each run. Going down
      // from the end, position i - 1 is swapped with one of the positions 0 to i - 1.
      std::uint32_t state = 12345;
      for (std::size_t i = removals.size(); i > 1; --i) {
        state = state * 1664525u + 1013904223u;
        std::swap(removals[i - 1], removals[state % i]);
      }
    }
    // The size is read anew for each batch because the body appends removals for newcomers. It
    // stops growing once done reaches 9000, so the loop ends.
    for (std::size_t done = 0; done < removals.size();) {
      // Uneven batches, a raise after each, so removals meet both a compacted list and one
      // that still holds removed entries.
      const std::size_t batch = std::min(removals.size() - done, 1 + done % 997);
      // Batch sizes run 1, 2, 4, 8 and so on up to 512, which brings done to 1023; the next is 1 +
      // 1023 % 997 = 27.
      for (std::size_t k = 0; k < batch; ++k, ++done) {
        auto [listener, other] = removals[done];
        other ? event.Unsubscribe<&Numbered::OnOther>(*listener) : event.Unsubscribe<&Numbered::OnThing>(*listener);
        model.Remove(listener, other);
      }
      // A newcomer between batches (removed again later), so subscriptions also meet a list
      // whose index is in use.
      if (done < 3 * COUNT) {
        // This listener may already hold an OnOther subscription. Its removal is queued at the
        // back, so each subscription still has one removal and the event ends empty.
        Numbered& again = listeners[done % COUNT];
        event.Subscribe<&Numbered::OnOther>(again);
        model.entries.push_back({&again, true});
        removals.push_back({&again, true});
      }
      ASSERT_EQ(event.size(), model.entries.size());
      calls.clear();
      event.Raise(0);
      ASSERT_EQ(calls, model.Calls());
    }
    EXPECT_TRUE(event.empty());
  }
}

// On its first call, removes every listener whose id is odd (itself too, those before and
// those after it) and adds a newcomer.
struct BulkRemover {
  int id;
  std::vector<int>* calls;
  IntEvent* event;
  std::vector<Numbered>* listeners;
  Numbered* newcomer;
  bool done = false;

  void OnThing(int) {
    calls->push_back(id);
    if (done) return;
    done = true;
    // When the remover runs, right after listener 10, the odd ids up to 9 have been called in this
    // raise and those from 11 on have not; both groups are removed here.
    for (Numbered& l : *listeners) {
      if (l.id % 2 != 0) event->Unsubscribe<&Numbered::OnThing>(l);
    }
    event->Unsubscribe<&BulkRemover::OnThing>(*this);
    event->Subscribe<&Numbered::OnThing>(*newcomer);
  }
};

// The raise in progress must make 2001 calls: 1 to 10, then 0 for the remover, then 11 to 2000.
// The next makes 1001: the 1000 even ids in their old order and 5000 at the end.
TEST(MoxEventBulk, RemovingManyDuringARaiseCallsEachOnceAndInOrder) {
  std::vector<int> calls;
  std::vector<Numbered> listeners;
  for (int i = 1; i <= 2000; ++i) listeners.push_back({i, &calls});
  Numbered newcomer{5000, &calls};
  IntEvent event;
  BulkRemover remover{0, &calls, &event, &listeners, &newcomer};
  for (Numbered& l : listeners) {
    event.Subscribe<&Numbered::OnThing>(l);
    if (l.id == 10) event.Subscribe<&BulkRemover::OnThing>(remover);
  }

  std::vector<int> everyone;
  for (int i = 1; i <= 2000; ++i) {
    everyone.push_back(i);
    if (i == 10) everyone.push_back(0);
  }
  event.Raise(1);
  EXPECT_EQ(calls, everyone);  // the raise that removed them still calls them, once each

  std::vector<int> rest;
  for (int i = 2; i <= 2000; i += 2) rest.push_back(i);
  rest.push_back(5000);
  EXPECT_EQ(event.size(), rest.size());
  calls.clear();
  event.Raise(2);
  EXPECT_EQ(calls, rest);
}

// On its first call, drops b, adds c and raises again from inside the raise.
struct Nester {
  Log* log;
  IntEvent* event;
  Listener* b;
  Listener* c;
  bool done = false;

  void OnThing(int value) {
    log->push_back("n:" + std::to_string(value));
    if (done) return;
    done = true;
    event->Unsubscribe<&Listener::OnThing>(*b);
    event->Subscribe<&Listener::OnThing>(*c);
    // This calls OnThing again, since the nester is still subscribed; done, set above, stops the
    // recursion after one level. The factor of ten tells the inner raise's lines from the outer's.
    event->Raise(value * 10);
  }
};

// Starts with n and b. The outer raise logs n:1, the inner one runs on n and c and logs n:10 and
// c:10, and back outside b still gets its 1.
TEST_F(MoxEventTest, NestedRaiseSeesTheSubscriptionsOfItsOwnStart) {
  Nester nester{&log, &event, &b, &c};
  event.Subscribe<&Nester::OnThing>(nester);
  event.Subscribe<&Listener::OnThing>(b);

  // The inner raise starts after the edits; the outer one keeps the list it started with.
  EXPECT_EQ(RaiseAndTake(1), (Log{"n:1", "n:10", "c:10", "b:1"}));
  EXPECT_EQ(event.size(), 2u);
  EXPECT_EQ(RaiseAndTake(2), (Log{"n:2", "c:2"}));
}

// The thrower removes b and then throws, so the exception leaves Raise with a removal made during
// it. Afterwards that removal must hold and later raises must work as usual.
TEST_F(MoxEventTest, ThrowingCallbackLeavesTheEventUsable) {
  struct Thrower {
    IntEvent* event;
    Listener* b;
    void OnThing(int) {
      event->Unsubscribe<&Listener::OnThing>(*b);
      throw std::runtime_error("thrower");
    }
  } thrower{&event, &b};
  event.Subscribe<&Listener::OnThing>(a);
  event.Subscribe<&Thrower::OnThing>(thrower);
  event.Subscribe<&Listener::OnThing>(b);

  EXPECT_THROW(event.Raise(1), std::runtime_error);
  event.Unsubscribe<&Thrower::OnThing>(thrower);
  log.clear();
  EXPECT_EQ(event.size(), 1u);
  EXPECT_EQ(RaiseAndTake(2), Log{"a:2"});
}

struct Unrelated {
  virtual ~Unrelated() = default;
  int padding = 0;
};

struct Base {
  virtual ~Base() = default;
  virtual void OnThing(int value) { log->push_back("base:" + std::to_string(value)); }
  Log* log = nullptr;
};

// Base is the second base, so it does not sit at the object's own address.
struct Derived : Unrelated, Base {
  void OnThing(int value) override { log->push_back("derived:" + std::to_string(value)); }
};

TEST_F(MoxEventTest, VirtualMemberReachesTheOverride) {
  Derived derived;
  derived.log = &log;
  // The Derived is converted to Base here, and the Base reference used below must name the same
  // subscription although the object's own address differs.
  event.Subscribe<&Base::OnThing>(derived);
  EXPECT_EQ(RaiseAndTake(3), Log{"derived:3"});

  // The same subscription named through a base reference.
  Base& asBase = derived;
  event.Unsubscribe<&Base::OnThing>(asBase);
  EXPECT_TRUE(event.empty());
}

// Like the manager, a class may hold class-wide events whose payload is the class itself.
struct Owner {
  // Owner is still incomplete at this point, so this compiles only if MoxEvent<Owner&> needs no
  // complete payload type.
  static inline MoxEvent<Owner&> OnOwner;
  void Count(Owner& sender) { senders.push_back(&sender); }
  std::vector<const Owner*> senders;
};

TEST(MoxEventPayload, PayloadMayReferToTheClassHoldingTheEvent) {
  Owner sender, receiver;
  Owner::OnOwner.Subscribe<&Owner::Count>(receiver);
  Owner::OnOwner.Raise(sender);
  // The event is static and outlives receiver, so its subscription has to go before the test
  // returns.
  Owner::OnOwner.Clear();
  EXPECT_EQ(receiver.senders, std::vector<const Owner*>{&sender});
}

struct Point {
  float x, y, z;
};

struct Sink {
  std::vector<std::string> texts;
  std::vector<const Sink*> targets;
  std::vector<float> sums;

  void OnPayload(int number, const std::string& text, Point point, Sink& target) {
    texts.push_back(std::to_string(number) + " " + text);
    sums.push_back(point.x + point.y + point.z);
    targets.push_back(&target);
  }
  // Takes the string by value, so a raise that moved its argument into the first call would leave
  // the second subscriber an emptied one.
  void OnText(std::string text) { texts.push_back(text); }
};

TEST(MoxEventPayload, EverySubscriberReceivesTheArgumentsUnchanged) {
  Sink first, second, target;
  MoxEvent<int, const std::string&, Point, Sink&> event;
  event.Subscribe<&Sink::OnPayload>(first);
  event.Subscribe<&Sink::OnPayload>(second);
  event.Raise(4, "four", Point{1.0f, 2.0f, 3.5f}, target);

  for (const Sink* sink : {&first, &second}) {
    EXPECT_EQ(sink->texts, std::vector<std::string>{"4 four"});
    EXPECT_EQ(sink->sums, std::vector<float>{6.5f});
    EXPECT_EQ(sink->targets, std::vector<const Sink*>{&target});
  }
}

TEST(MoxEventPayload, ValuePayloadIsNotMovedFromBetweenSubscribers) {
  Sink first, second;
  MoxEvent<std::string> event;
  event.Subscribe<&Sink::OnText>(first);
  event.Subscribe<&Sink::OnText>(second);
  // Long enough that common standard libraries keep it on the heap, where moving really empties
  // the source.
  event.Raise(std::string(64, 'x'));

  EXPECT_EQ(first.texts, std::vector<std::string>{std::string(64, 'x')});
  EXPECT_EQ(second.texts, std::vector<std::string>{std::string(64, 'x')});
}

}  // namespace
