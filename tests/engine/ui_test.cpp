/*
 * Tests the UI from layout to clicks: where rectangles land on screen, which elements a point hits
 * and in what order, how a press and release become a button click, and how UI components are read
 * from scene data. The fixture owns a world with its own data directory and has helpers that build
 * rectangles, list hits and tap. Pointer input is reported to the world first and takes effect in
 * the Frame call that follows, so the tests alternate the two. Destroy likewise is followed by a
 * Frame before a test relies on the object being gone.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/scene_file.h"
#include "engine/log.h"
#include "engine/type_registry.h"
#include "engine/ui/ui_button.h"
#include "engine/ui/ui_canvas.h"
#include "engine/ui/ui_image.h"
#include "engine/ui/ui_label.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/ui_system.h"
#include "engine/world.h"
#include "support/register_once.h"

namespace engine {
namespace {

// Publishes a method for buttons to call and counts the calls.
struct UiTestReceiver : Component {
  int calls = 0;
  void NextLevel() { ++calls; }
  static void Describe(TypeBuilder<UiTestReceiver>& t) { t.Method<&UiTestReceiver::NextLevel>("NextLevel"); }
};
class UiTest : public ::testing::Test {
 protected:
  // Settings() reads dataDir_ while world_ is being constructed. This works because dataDir_ is
  // declared before world_ and members are initialised in declaration order.
  UiTest() : world_(Settings()) { test_support::RegisterOnce<UiTestReceiver>("UiTestReceiver"); }
  ~UiTest() override { std::filesystem::remove_all(dataDir_); }

  WorldSettings Settings() {
    WorldSettings s;
    s.assetsDir = std::string(EMBER_TEST_FIXTURES) + "/empty";
    s.dataDir = dataDir_;
    return s;
  }

  // A UI object with a layout rectangle.
  Object& Box(const char* name, Object* parent, UiAnchor anchor, Vec2 pivot, Vec2 position, Vec2 size) {
    // A null parent makes a root object, which then has no canvas above it.
    Object& o = world_.CreateObject(name, parent != nullptr ? &parent->node() : nullptr);
    UiRect& rect = o.AddComponent<UiRect>();
    rect.SetAnchor(anchor);
    rect.SetPivot(pivot);
    rect.SetPosition(position);
    rect.SetSize(size);
    return o;
  }

  Object& Canvas() {
    Object& canvas = world_.CreateObject("Canvas");
    canvas.AddComponent<UiCanvas>();
    return canvas;
  }

  // Names the objects under a point, topmost first, in the order Raycast returns them. Two hit
  // elements on one object would give its name twice.
  std::vector<std::string> HitNames(Vec2 point) {
    std::vector<std::string> names;
    for (const UiHit& hit : world_.ui().Raycast(point)) names.push_back(hit.element->name());
    return names;
  }

  // The press and the release each get a frame of their own, so the UI sees them as two separate
  // events.
  void Tap(Vec2 press, Vec2 release) {
    world_.input().ReportPress(press);
    world_.Frame(0.02f);
    world_.input().ReportRelease(release);
    world_.Frame(0.02f);
  }

  // The process id keeps test processes that run at the same time from sharing, and deleting, one
  // directory.
  std::filesystem::path dataDir_ =
      std::filesystem::temp_directory_path() / ("ember-ui-" + std::to_string(::getpid()));
  World world_;
};

TEST_F(UiTest, ScreenRectFollowsAnchorPivotPositionAndScale) {
  // Positions and sizes are in reference units and are scaled to the screen. For "top right at
  // half size" the scale is 0.5: the corner at (540, 960) moves by (-5, -10) to (535, 950), and
  // the size of 200 x 100 becomes 100 x 50, so the rectangle starts at (435, 900). With a
  // stretched anchor the size is added to the anchor's span: 1080 - 100 leaves 980, centred from
  // 50 to 1030.
  const struct {
    const char* name;
    Vec2 screen;
    UiAnchor anchor;
    Vec2 pivot, position, size;
    Rect expected;
  } cases[] = {
      {"centred", {1080, 1920}, UiAnchor::Point({0.5f, 0.5f}), {0.5f, 0.5f}, {0, 0}, {100, 100},
       {{490, 910}, {590, 1010}}},
      {"top right, offset in", {1080, 1920}, UiAnchor::Point({1, 1}), {1, 1}, {-10, -20}, {200, 100},
       {{870, 1800}, {1070, 1900}}},
      {"top right at half size", {540, 960}, UiAnchor::Point({1, 1}), {1, 1}, {-10, -20}, {200, 100},
       {{435, 900}, {535, 950}}},
      {"stretched with a margin", {1080, 1920}, UiAnchor::Stretch(), {0.5f, 0.5f}, {0, 0}, {-100, -100},
       {{50, 50}, {1030, 1870}}},
      // Landscape: the reference height fits and the width has room to spare.
      {"landscape keeps the layout on screen", {1920, 1080}, UiAnchor::Point({0, 0}), {0, 0}, {0, 0}, {1080, 1920},
       {{0, 0}, {607.5f, 1080}}},
  };
  Object& canvas = Canvas();
  // One box serves the whole table; the loop sets its anchor, pivot, position and size anew, so
  // nothing is left over from the previous case.
  Object& box = Box("box", &canvas, {}, {}, {}, {});
  UiRect& rect = *box.GetComponent<UiRect>();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    world_.SetScreenSize(c.screen);
    rect.SetAnchor(c.anchor);
    rect.SetPivot(c.pivot);
    rect.SetPosition(c.position);
    rect.SetSize(c.size);
    // Read straight after the setters with no frame in between, so the layout must already reflect
    // the new values.
    EXPECT_EQ(rect.ScreenRect(), c.expected);
  }
}

TEST_F(UiTest, RaycastHitsNestedRectsInsideAndOnTheBorderAndMissesOutside) {
  // Panel: 400 x 400 in the middle; child: 100 x 100, 50 in from the panel's bottom-left.
  Object& canvas = Canvas();
  Object& panel = Box("panel", &canvas, UiAnchor::Point({0.5f, 0.5f}), {0.5f, 0.5f}, {}, {400, 400});
  panel.AddComponent<UiImage>();
  Object& child = Box("child", &panel, UiAnchor::Point({0, 0}), {0, 0}, {50, 50}, {100, 100});
  child.AddComponent<UiImage>();

  using Names = std::vector<std::string>;
  // Edges count as inside: x = 490 still hits the child and 490.5 does not. The points are screen
  // pixels, so at half size the same child has to be looked for at half the coordinates.
  const struct {
    const char* name;
    Vec2 screen;
    Vec2 point;
    Names expected;
  } cases[] = {
      // Reference size: panel [340, 760]-[740, 1160], child [390, 810]-[490, 910].
      {"inside the child", {1080, 1920}, {440, 860}, {"child", "panel"}},
      {"inside the panel only", {1080, 1920}, {700, 1100}, {"panel"}},
      {"child's bottom-left corner", {1080, 1920}, {390, 810}, {"child", "panel"}},
      {"child's right edge", {1080, 1920}, {490, 850}, {"child", "panel"}},
      {"just right of the child", {1080, 1920}, {490.5f, 850}, {"panel"}},
      {"panel's top-right corner", {1080, 1920}, {740, 1160}, {"panel"}},
      {"just outside the panel", {1080, 1920}, {740.5f, 1000}, {}},
      {"far outside", {1080, 1920}, {10, 10}, {}},
      // Half size: panel [170, 380]-[370, 580], child [195, 405]-[245, 455].
      {"half size: inside the child", {540, 960}, {220, 430}, {"child", "panel"}},
      {"half size: where the child is at full size", {540, 960}, {440, 860}, {}},
      {"half size: child's top edge", {540, 960}, {200, 455}, {"child", "panel"}},
      {"half size: just above the child", {540, 960}, {200, 455.5f}, {"panel"}},
      // Landscape (scale 0.5625): panel [847.5, 427.5]-[1072.5, 652.5].
      {"landscape: inside the child", {1920, 1080}, {900, 480}, {"child", "panel"}},
      {"landscape: inside the panel only", {1920, 1080}, {1070, 650}, {"panel"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    world_.SetScreenSize(c.screen);
    EXPECT_EQ(HitNames(c.point), c.expected);
    // The yes-or-no query has to agree with the list, including for points where the list is
    // empty.
    EXPECT_EQ(world_.ui().IsPointerOverUi(c.point), !c.expected.empty());
  }
}

TEST_F(UiTest, InactiveDisabledAndNonTargetElementsTakeNoPointer) {
  const struct {
    const char* name;
    // Runs on a fresh parent and element before the raycast. It adds at most one UI component, so
    // the hit list has either one entry or none.
    std::function<void(Object& parent, Object& element)> setUp;
    bool hit;
  } cases[] = {
      {"a label", [](Object&, Object& e) { e.AddComponent<UiLabel>(); }, false},
      {"a label made a target", [](Object&, Object& e) { e.AddComponent<UiLabel>().SetRaycastTarget(true); }, true},
      {"an image", [](Object&, Object& e) { e.AddComponent<UiImage>(); }, true},
      {"an image that is no target", [](Object&, Object& e) { e.AddComponent<UiImage>().SetRaycastTarget(false); },
       false},
      {"a disabled image", [](Object&, Object& e) { e.AddComponent<UiImage>().SetEnabled(false); }, false},
      {"an image on an inactive object",
       [](Object&, Object& e) {
         e.AddComponent<UiImage>();
         e.SetActive(false);
       },
       false},
      {"an image below an inactive parent",
       [](Object& p, Object& e) {
         e.AddComponent<UiImage>();
         p.SetActive(false);
       },
       false},
      {"an image whose parent came back",
       [](Object& p, Object& e) {
         e.AddComponent<UiImage>();
         p.SetActive(false);
         p.SetActive(true);
       },
       true},
      {"a destroyed image",
       [this](Object&, Object& e) {
         e.AddComponent<UiImage>();
         e.Destroy();
         world_.Frame(0.02f);
       },
       false},
  };
  // An element without a rectangle fills the screen, so this point lies inside it and a miss can
  // only come from the element's state.
  const Vec2 point{540, 960};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Object& parent = world_.CreateObject("parent");
    Object& element = world_.CreateObject("element", &parent.node());  // no rectangle: the whole screen
    c.setUp(parent, element);
    EXPECT_EQ(HitNames(point).size(), c.hit ? 1u : 0u);
    EXPECT_EQ(world_.ui().IsPointerOverUi(point), c.hit);
    // Destroys the element through its parent. The element itself must not be touched here,
    // because in the last case it is already gone.
    parent.Destroy();
    world_.Frame(0.02f);
    // Stops the test at once on a leftover element, since it would cover the same point and
    // falsify the cases that follow.
    ASSERT_EQ(world_.ui().elementCount(), 0);
  }
}

TEST_F(UiTest, RaycastListsTopmostFirstAndFollowsTheHierarchy) {
  // Whole-screen elements, made out of draw order: the front canvas first, a child after its
  // parent's later sibling.
  Object& front = world_.CreateObject("front");
  // The other canvas keeps its default order, which this test needs to lie between -1 and 5: the
  // front canvas is first above it and later below it.
  front.AddComponent<UiCanvas>().SetSortOrder(5);
  Object& frontImage = world_.CreateObject("frontImage", &front.node());
  frontImage.AddComponent<UiImage>();
  Object& back = Canvas();
  Object& a = world_.CreateObject("a", &back.node());
  a.AddComponent<UiImage>();
  Object& b = world_.CreateObject("b", &back.node());
  b.AddComponent<UiImage>();
  b.AddComponent<UiLabel>();  // drawn, not hit
  Object& a1 = world_.CreateObject("a1", &a.node());
  a1.AddComponent<UiImage>();

  using Names = std::vector<std::string>;
  const Vec2 point{100, 100};
  // Hits run in reverse draw order. The tree on the higher canvas comes first; within a tree a
  // child lies over its parent, and a later sibling lies over an earlier one together with that
  // one's children. So b beats a1, although a1 was created last.
  EXPECT_EQ(HitNames(point), (Names{"frontImage", "b", "a1", "a"}));
  Names drawn;
  // Visits elements from back to front, and unlike the raycast it includes the label. The suffix
  // tells b's two elements apart.
  world_.ui().ForEachElement([&drawn](UiElement& e) {
    drawn.push_back(e.name() + (dynamic_cast<UiLabel*>(&e) != nullptr ? ".label" : ""));
  });
  EXPECT_EQ(drawn, (Names{"a", "a1", "b", "b.label", "frontImage"}));
  EXPECT_EQ(world_.ui().TopmostAt(point)->name(), "frontImage");

  // Moving a1 under b puts it over b; lowering the front canvas puts it at the back.
  a1.node().SetParent(&b.node());
  front.GetComponent<UiCanvas>()->SetSortOrder(-1);
  // Asked without a frame in between, so changes to parent and sort order have to reach the draw
  // order immediately.
  EXPECT_EQ(HitNames(point), (Names{"a1", "b", "a", "frontImage"}));
}

TEST_F(UiTest, ACanvasBelowARootWithoutOneSetsItsTreesDrawOrder) {
  // A kept-alive toolbox whose overlay child carries the canvas, made before the scene's UI.
  Object& toolbox = world_.CreateObject("toolbox");
  Object& overlay = world_.CreateObject("overlay", &toolbox.node());
  // The order sits on the child, not on the root. If only the root were asked, the 1000 would be
  // missed, and creation order would put the overlay behind the scene.
  overlay.AddComponent<UiCanvas>().SetSortOrder(1000);
  overlay.AddComponent<UiImage>();
  Object& scene = world_.CreateObject("scene");
  scene.AddComponent<UiCanvas>().SetSortOrder(10);
  world_.CreateObject("plate", &scene.node()).AddComponent<UiImage>();

  std::vector<std::string> drawn;
  world_.ui().ForEachElement([&drawn](UiElement& e) { drawn.push_back(e.name()); });
  EXPECT_EQ(drawn, (std::vector<std::string>{"plate", "overlay"}));
}

// Adds two buttons that both call NextLevel on one receiver. The left one also has a listener and
// a child image, so the tests can count the two ways of reacting to a click separately.
class UiClickTest : public UiTest {
 protected:
  UiClickTest() {
    // Has to come before the buttons, because Button() stores a reference to receiver_ in the call
    // it adds.
    receiver_ = &world_.CreateObject("GameManager").AddComponent<UiTestReceiver>();
    Object& canvas = Canvas();
    // "left" [0, 0]-[200, 200] with a child image [0, 0]-[50, 50]; "right" [300, 0]-[500, 200].
    left_ = &Button("left", canvas, {0, 0});
    // This image takes pointers and lies over its button, so a press on it reaches the button only
    // if the hit is passed up to the parent.
    Box("leftIcon", &left_->object(), UiAnchor::Point({0, 0}), {0, 0}, {}, {50, 50}).AddComponent<UiImage>();
    right_ = &Button("right", canvas, {300, 0});
    left_->AddListener([this] { ++leftListened_; });
  }

  UiButton& Button(const char* name, Object& canvas, Vec2 position) {
    Object& o = Box(name, &canvas, UiAnchor::Point({0, 0}), {0, 0}, position, {200, 200});
    o.AddComponent<UiImage>();
    UiButton& button = o.AddComponent<UiButton>();
    // A call names a component or an object as its target; the empty second entry leaves the
    // object out.
    button.AddMethodCall({Ref<Component>(receiver_), {}, "NextLevel"});
    return button;
  }

  // These point into objects that world_ owns, so they are valid only while those objects exist.
  UiTestReceiver* receiver_ = nullptr;
  UiButton* left_ = nullptr;
  UiButton* right_ = nullptr;
  int leftListened_ = 0;
};

TEST_F(UiClickTest, AClickIsAPressAndAReleaseOverTheSameButton) {
  using Step = std::function<void()>;
  // Runs after the frame that handled the press and before the release is reported, so the button
  // is already pressed when it goes inactive.
  const Step switchLeftOff = [this] { left_->object().SetActive(false); };
  const struct {
    const char* name;
    Step beforePress, beforeRelease;
    Vec2 press, release;
    // Expected for the receiver and for the left button's listener alike. The receiver serves both
    // buttons, so a 0 in the case that releases on the other button means that neither of them was
    // clicked.
    int calls;
  } cases[] = {
      {"press and release on the button", nullptr, nullptr, {100, 100}, {150, 150}, 1},
      {"on the button's child image", nullptr, nullptr, {10, 10}, {20, 20}, 1},
      {"press on one button, release on another", nullptr, nullptr, {100, 100}, {400, 100}, 0},
      {"release outside", nullptr, nullptr, {100, 100}, {250, 100}, 0},
      {"press outside, release on the button", nullptr, nullptr, {250, 100}, {100, 100}, 0},
      {"not interactable", [this] { left_->SetInteractable(false); }, nullptr, {100, 100},
       {100, 100}, 0},
      {"covered by an image", [this] { world_.CreateObject("cover").AddComponent<UiImage>(); },
       nullptr, {100, 100}, {100, 100}, 0},
      {"covered by a label", [this] { world_.CreateObject("cover").AddComponent<UiLabel>(); },
       nullptr, {100, 100}, {100, 100}, 1},
      {"switched off between press and release", nullptr, switchLeftOff, {100, 100}, {100, 100}, 0},
  };
  // The cases share the two buttons, so each pass resets the counters first and undoes its own
  // setup at the end.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    receiver_->calls = 0;
    leftListened_ = 0;
    if (c.beforePress) c.beforePress();
    world_.input().ReportPress(c.press);
    world_.Frame(0.02f);
    if (c.beforeRelease) c.beforeRelease();
    world_.input().ReportRelease(c.release);
    world_.Frame(0.02f);
    // One more frame without new input: a click that was repeated or came late would change the
    // counts below.
    world_.Frame(0.02f);
    EXPECT_EQ(receiver_->calls, c.calls);
    EXPECT_EQ(leftListened_, c.calls);
    left_->SetInteractable(true);
    left_->object().SetActive(true);
    // Only the "covered" cases create this object. It has to go, or it would lie over the buttons
    // in the cases that follow.
    if (Object* cover = world_.FindObject("cover")) cover->Destroy();
    world_.Frame(0.02f);
  }
}

TEST_F(UiClickTest, ObjectTargetCallsTheFirstComponentPublishingTheMethod) {
  Object& target = world_.CreateObject("Target");
  target.AddComponent<UiLabel>();  // publishes nothing
  UiTestReceiver& first = target.AddComponent<UiTestReceiver>();
  UiTestReceiver& second = target.AddComponent<UiTestReceiver>();
  // Comes on top of the call Button() already added, so one tap must reach both receiver_ and the
  // target object.
  right_->AddMethodCall({{}, Ref<Object>(&target), "NextLevel"});
  Tap({400, 100}, {400, 100});
  EXPECT_EQ(receiver_->calls, 1);
  EXPECT_EQ(first.calls, 1);
  // Both components publish NextLevel, but an object target means one call, which goes to the
  // first of them and not to the second.
  EXPECT_EQ(second.calls, 0);
}

TEST_F(UiClickTest, ListenersMayRemoveThemselvesAndAddOthersDuringAClick) {
  int removing = 0, added = 0;
  // Declared before the listener is added, because the lambda captures it by reference and reads
  // it at the click, when AddListener has already stored the id.
  int removingId = 0;
  removingId = right_->AddListener([&] {
    ++removing;
    // Removes the listener whose body is running, so the button must not lose its place in the
    // list, or the running function itself, when the list changes during a click.
    right_->RemoveListener(removingId);
    right_->AddListener([&] { ++added; });
  });
  // The first click runs the self-removing listener, which adds a second one. The next click runs
  // just that second one; had the first survived, removing would be 2.
  right_->Click();
  right_->Click();
  EXPECT_EQ(removing, 1);
  EXPECT_EQ(added, 1);  // added during the first click, run from the second
}

TEST_F(UiTest, FillAmountIsClampedToZeroToOne) {
  const struct {
    // Values outside the range are cut to its nearest end. NaN has no nearest end and must give an
    // empty bar.
    float set, expected;
  } cases[] = {{-0.5f, 0}, {0, 0}, {0.25f, 0.25f}, {1, 1}, {1.5f, 1}, {std::numeric_limits<float>::quiet_NaN(), 0}};
  Object& bar = Box("bar", nullptr, UiAnchor::Point({0, 0}), {0, 0}, {100, 100}, {400, 50});
  UiImage& image = bar.AddComponent<UiImage>();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    image.SetFillAmount(c.set);
    EXPECT_EQ(image.fillAmount(), c.expected);
    // Filling shortens the rectangle from the right: at 0.25 it ends at 100 + 400 * 0.25 = 200,
    // while the height stays whole.
    EXPECT_EQ(image.FilledRect(), (Rect{{100, 100}, {100 + 400 * c.expected, 150}}));
    EXPECT_EQ(image.ScreenRect(), (Rect{{100, 100}, {500, 150}}));  // the pointer still hits all of it
  }
}

TEST_F(UiTest, LabelsAndImagesTakeAnimatedColour) {
  Object& label = world_.CreateObject("label");
  label.AddComponent<UiLabel>();
  Object& image = world_.CreateObject("image");
  image.AddComponent<UiImage>();
  const Color tint{0.25f, 0.5f, 1, 0.5f};
  for (Object* o : {&label, &image}) {
    SCOPED_TRACE(o->name());
    // Looks the component up by its ColorTarget base, so the caller need not know whether it found
    // a label or an image.
    ColorTarget* target = o->GetComponent<ColorTarget>();  // how colour tracks find them
    ASSERT_NE(target, nullptr);
    target->SetAnimatedColor(tint);
    EXPECT_EQ(target->animatedColor(), tint);
  }
  // The colour was set through the base; reading it from the concrete type shows that both use the
  // same value.
  EXPECT_EQ(label.GetComponent<UiLabel>()->color(), tint);
  EXPECT_EQ(image.GetComponent<UiImage>()->color(), tint);
}

// Scene data: a receiver (object 1, component 2) and one element (object 3) whose component
// (a TYPE with FIELDS) is under test.
std::string SceneWith(const std::string& type, const std::string& fields) {
  return R"({"objects": [
    {"id": 1, "name": "GameManager", "components": [{"type": "UiTestReceiver", "id": 2}]},
    {"id": 3, "name": "Element", "components": [
      {"type": "UiRect", "fields": {"anchor": [0, 0], "pivot": [0, 0], "size": [200, 200]}},
      {"type": ")" + type + R"(", "fields": )" + fields + R"(}]}]})";
}

TEST_F(UiTest, FieldsReadFromSceneData) {
  const struct {
    const char* type;
    const char* fields;
    // A part is enough because the full message also says where in the file the problem lies.
    std::string error;  // empty: accepted; else a part of the error
    // Runs after the scene has entered the world, so it sees the components as they are after
    // creation, with clamped or dropped values already replaced.
    std::function<void(Object& element)> check;
  } cases[] = {
      {"UiLabel", R"({"text": "Level 3", "color": "#ff0000", "fontSize": 48, "alignment": "center"})", "",
       [](Object& e) {
         UiLabel& label = *e.GetComponent<UiLabel>();
         EXPECT_EQ(label.text(), "Level 3");
         EXPECT_EQ(label.color(), Color::Red());
         EXPECT_EQ(label.fontSize(), 48);
         EXPECT_EQ(label.alignment(), TextAlignment::Center);
       }},
      {"UiLabel", R"({"alignment": 2})", "",
       [](Object& e) { EXPECT_EQ(e.GetComponent<UiLabel>()->alignment(), TextAlignment::Right); }},
      {"UiLabel", R"({"alignment": "middle"})",
       R"(fields.alignment: expected "left", "center", "right" or a number from 0 to 2, got "middle")", nullptr},
      {"UiLabel", R"({"alignment": 3})", "got 3", nullptr},
      {"UiImage", R"({"fillAmount": 3.5, "fillMethod": "vertical", "sprite": "white"})", "",
       [](Object& e) {
         UiImage& image = *e.GetComponent<UiImage>();
         EXPECT_EQ(image.fillAmount(), 1.0f);  // clamped when created
         EXPECT_EQ(image.fillMethod(), FillMethod::Vertical);
         EXPECT_EQ(image.sprite().TextureRect().size(), (Vec2{1, 1}));
       }},
      {"UiImage", R"({"sprite": "no_such_texture.png"})", "fields.sprite: ", nullptr},
      {"UiCanvas", R"({"minimumHeight": 1280})", "",
       [](Object& e) { EXPECT_EQ(e.GetComponent<UiCanvas>()->minimumHeight(), 1280.0f); }},
      // A height no layout can have is dropped when the canvas is made (with an error line).
      {"UiCanvas", R"({"minimumHeight": -5})", "",
       [](Object& e) { EXPECT_EQ(e.GetComponent<UiCanvas>()->minimumHeight(), 0.0f); }},
      {"UiCanvas", R"({"sortOrder": 2, "referenceResolution": [540, 960]})", "",
       [](Object& e) {
         EXPECT_EQ(e.GetComponent<UiCanvas>()->sortOrder(), 2);
         // The reference is 540 x 960 on a 1080 x 1920 screen, so width and height both give a
         // scale of 2.
         EXPECT_EQ(UiScaleFactor(e), 2.0f);
         EXPECT_EQ(e.GetComponent<UiRect>()->ScreenRect(), (Rect{{0, 0}, {1080, 1920}}));  // a canvas covers the screen
       }},
      {"UiButton",
       R"({"onClick": [{"target": {"ref": 1}, "method": "NextLevel"}, {"target": {"ref": 2}, "method": "NextLevel"}],
           "interactable": false})",
       "",
       [this](Object& e) {
         UiButton& button = *e.GetComponent<UiButton>();
         UiTestReceiver* receiver = world_.FindComponent<UiTestReceiver>();
         ASSERT_EQ(button.onClick().size(), 2u);
         // Id 1 is the object and id 2 its component. The reader has to sort out which kind an id
         // names and fill the matching target.
         EXPECT_EQ(button.onClick()[0].targetObject.get(), &receiver->object());
         EXPECT_EQ(button.onClick()[1].targetComponent.get(), receiver);
         EXPECT_FALSE(button.interactable());
         // The data switched the button off, so it has to be switched on before the tap can do
         // anything.
         button.SetInteractable(true);
         Tap({100, 100}, {100, 100});
         // Both entries end at the same receiver, one through the object and one through the
         // component, so one tap counts twice.
         EXPECT_EQ(receiver->calls, 2);
       }},
      {"UiButton", R"({"onClick": [{"target": {"ref": 1}}]})",
       R"(fields.onClick[0]: expected {"target": <component or object reference>, "method": "Name"}; "method" is missing)",
       nullptr},
      {"UiButton", R"({"onClick": [{"target": {"ref": 9}, "method": "NextLevel"}]})", "fields.onClick[0]: target: no object or component with id 9 in this file",
       nullptr},
      {"UiRect", R"({"anchor": [[0, 0], [1, 0.5]], "pivot": [0, 0], "size": [0, 0]})", "",
       [](Object& e) {
         // The second rectangle on the object is the one read here.
         EXPECT_EQ(e.GetComponents<UiRect>()[1]->Place({{0, 0}, {1080, 1920}}, 1), (Rect{{0, 0}, {1080, 960}}));
       }},
      {"UiRect", R"({"anchor": [[0, 0], 1]})", "fields.anchor[1]: expected a list of 2 numbers", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.fields);
    Result<BuiltObjects> built = BuildObjectsFromText(world_, SceneWith(c.type, c.fields), "ui.json");
    // Refused data ends the case here: nothing was entered into the world, so there is nothing to
    // clean up.
    if (!c.error.empty()) {
      EXPECT_NE(built.error().find(c.error), std::string::npos) << built.error();
      continue;
    }
    ASSERT_EQ(built.error(), "");
    // Enter takes the built objects over by move, so built must not be used after this line.
    Object* root = world_.Enter(std::move(built).value(), nullptr);
    Object* element = world_.FindObject("Element");
    ASSERT_NE(element, nullptr);
    // An ASSERT inside a check returns from that function only, so the clean-up below still runs.
    c.check(*element);
    // The scene has two root objects, and both must go. The next case finds its objects by name
    // and type and could otherwise pick up old ones.
    root->Destroy();
    element->Destroy();
    world_.Frame(0.02f);
  }
}

TEST_F(UiTest, LoadedButtonReportsAMethodNoComponentPublishes) {
  LogCapture log;
  Result<BuiltObjects> built = BuildObjectsFromText(
      world_, SceneWith("UiButton", R"({"onClick": [{"target": {"ref": 1}, "method": "NextLevl"}]})"), "ui.json");
  // A wrong method name is no load error: the objects are still built, and the problem is logged
  // when they enter the world.
  ASSERT_EQ(built.error(), "");
  world_.Enter(std::move(built).value(), nullptr);
  EXPECT_TRUE(log.Contains(LogLevel::Error,
                           "UiButton \"Element\": onClick[0] cannot call method \"NextLevl\": no component on "
                           "\"GameManager\" publishes method \"NextLevl\""));
  // At the click the call is skipped with the same kind of line.
  log.Clear();
  // The button stays while its target goes, so the tap meets a dead reference. It must be
  // reported, with a reason other than the one given at load.
  world_.FindObject("GameManager")->Destroy();
  Tap({100, 100}, {100, 100});
  EXPECT_TRUE(log.Contains(LogLevel::Error,
                           "UiButton \"Element\": onClick[0] cannot call method \"NextLevl\": the target was destroyed"));
}

// Screen shapes a player meets: the reference width always fits; a wide screen scales by its
// height only once the layout would be shorter than the canvas's minimum height.
TEST(UiCanvasScale, FitsTheWidthAndTheMinimumHeight) {
  const struct {
    const char* name;
    Vec2 screen;
    // The smallest height, in reference units, that the layout may shrink to. 0 asks for the whole
    // reference height, and a value above that height counts as equal to it.
    float minimumHeight;
    float scale;
  } cases[] = {
      {"portrait 9:16, the reference shape", {1080, 1920}, 1280, 1.0f},
      {"tall phone, by width", {390, 844}, 1280, 390.0f / 1080},
      {"square window, by the minimum height", {900, 900}, 1280, 900.0f / 1280},
      {"wide window, by the minimum height", {1280, 720}, 1280, 720.0f / 1280},
      {"phone landscape", {844, 390}, 1280, 390.0f / 1280},
      {"wide window without a minimum height: the whole reference height", {1280, 720}, 0, 720.0f / 1920},
      {"a minimum above the reference height is the reference height", {1280, 720}, 5000, 720.0f / 1920},
      {"short and narrow: the width still fits", {500, 800}, 1280, 500.0f / 1080},
  };
  // The expected scale is the smaller of screen width / 1080 and screen height / minimum height.
  // For 1280 x 720 with a minimum of 1280 that is 720 / 1280 = 0.5625, as the width would allow
  // about 1.19. For 500 x 800 the width decides, with about 0.463 against 0.625.
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(UiCanvas::ScaleFactor({1080, 1920}, c.screen, c.minimumHeight), c.scale) << c.name;
  }
}

}  // namespace
}  // namespace engine
