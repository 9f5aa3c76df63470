#include "app/headless_demo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/world.h"
#include "support/temp_folder.h"

namespace emberchef {
namespace {

// The printout of a chain 100,000 objects deep: one line per object, indentation that stops
// growing, and no recursion on the depth.
TEST(HeadlessDemo, PrintsADeepChainOneLineAnObject) {
  constexpr int DEPTH = 100000;
  test_support::TempFolder dataDir{"emberchef-demo-print"};
  engine::WorldSettings settings;
  settings.assetsDir = std::string(EMBER_TEST_FIXTURES) + "/empty";
  settings.dataDir = dataDir.path();
  engine::World world(settings);
  engine::Node* parent = nullptr;
  for (int i = 0; i < DEPTH; ++i) parent = &world.CreateObject("link", parent).node();

  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  PrintWorld(world, out);
  long size = std::ftell(out);
  std::rewind(out);
  int lines = 0;
  std::string last;
  char line[256];
  while (std::fgets(line, sizeof line, out) != nullptr) {
    ++lines;
    last = line;
  }
  std::fclose(out);
  EXPECT_EQ(lines, DEPTH);
  EXPECT_LT(size, 200L * DEPTH);  // not growing with the depth of each line
  EXPECT_NE(last.find("(depth 99999) link at (0.00, 0.00, 0.00)"), std::string::npos) << last;
}

}  // namespace
}  // namespace emberchef
