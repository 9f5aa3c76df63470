#include "engine/asset_cache.h"

#include <gtest/gtest.h>

namespace {

// An asset kind that counts its loads, so a test sees when the file would be read again.
struct Counted {
  int load = 0;
  static inline int loads = 0;
  static engine::Result<std::shared_ptr<const Counted>> LoadAsset(engine::AssetCache&, std::string_view) {
    return std::shared_ptr<const Counted>(std::make_shared<Counted>(Counted{++loads}));
  }
};

struct Other {
  static engine::Result<std::shared_ptr<const Other>> LoadAsset(engine::AssetCache&, std::string_view) {
    return std::shared_ptr<const Other>(std::make_shared<Other>());
  }
};

// An asset kind whose loader fails the first time, then makes nothing, then succeeds.
struct Flaky {
  static inline int attempts = 0;
  static engine::Result<std::shared_ptr<const Flaky>> LoadAsset(engine::AssetCache&, std::string_view name) {
    switch (attempts++) {
      case 0: return engine::Error{"flaky \"" + std::string(name) + "\": not yet"};
      case 1: return std::shared_ptr<const Flaky>();
      default: return std::shared_ptr<const Flaky>(std::make_shared<Flaky>());
    }
  }
};

TEST(AssetCache, AFailedOrEmptyLoadIsAnErrorAndIsTriedAgain) {
  engine::AssetCache cache(".");
  EXPECT_EQ(cache.Load<Flaky>("b").error(), "flaky \"b\": not yet");
  EXPECT_EQ(cache.Load<Flaky>("b").error(), "cannot load asset \"b\"");
  const engine::Result<std::shared_ptr<const Flaky>> loaded = cache.Load<Flaky>("b");
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_NE(*loaded, nullptr);
  EXPECT_EQ(*cache.Load<Flaky>("b"), *loaded);  // cached once it loaded
  EXPECT_EQ(Flaky::attempts, 3);
}

TEST(AssetCache, ForgetMakesTheNextLoadOfThatKindReadAgain) {
  engine::AssetCache cache(".");
  const auto first = *cache.Load<Counted>("a");
  const auto other = *cache.Load<Other>("a");
  EXPECT_EQ(*cache.Load<Counted>("a"), first);  // cached
  cache.Forget<Counted>();
  const auto again = *cache.Load<Counted>("a");
  EXPECT_NE(again, first);
  EXPECT_EQ(again->load, first->load + 1);
  EXPECT_EQ(*cache.Load<Other>("a"), other);  // other kinds stay cached
}

}  // namespace
