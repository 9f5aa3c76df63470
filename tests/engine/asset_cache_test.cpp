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
