// The difficulty report as the game binary writes it, against its own CSV and the runs.

#include "app/difficulty_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/autoplay.h"
#include "support/game_binary.h"
#include "support/read_text.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

using test_support::GameBinary;

using test_support::ReadText;

// Rows of cells; the report's cells hold no commas or quotes.
std::vector<std::vector<std::string>> ReadCsv(const fs::path& file) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(ReadText(file));
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> cells;
    std::istringstream cellsIn(line);
    for (std::string cell; std::getline(cellsIn, cell, ',');) cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

// The cells of the page's table row for a level.
std::vector<std::string> HtmlRow(const std::string& html, const std::string& level) {
  std::vector<std::string> cells;
  const std::size_t row = html.find("<tr data-level=\"" + level + "\">");
  if (row == std::string::npos) return cells;
  const std::size_t end = html.find("</tr>", row);
  for (std::size_t at = html.find("<td", row); at < end; at = html.find("<td", at + 1)) {
    const std::size_t open = html.find('>', at) + 1;
    cells.push_back(html.substr(open, html.find("</td>", open) - open));
  }
  return cells;
}

int Report(const fs::path& dir) {
  const std::string command =
      GameBinary().string() + " --report " + dir.string() + " --seeds 3 --levels 1,2 >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class DifficultyReport : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(GameBinary())) GTEST_SKIP() << "build the emberchef target first: " << GameBinary();
  }
};

TEST_F(DifficultyReport, PageMatchesItsCsvAndTheRuns) {
  test_support::TempFolder out("emberchef-report");
  ASSERT_EQ(Report(out.path()), 0);
  const auto levels = ReadCsv(out.path() / "levels.csv");
  const auto runs = ReadCsv(out.path() / "runs.csv");
  const std::string html = ReadText(out.path() / "report.html");
  ASSERT_EQ(levels.size(), 3u);   // header and two levels
  ASSERT_EQ(runs.size(), 7u);     // header and 2 x 3 runs
  EXPECT_EQ(html.find("http"), std::string::npos) << "the page asks for nothing outside itself";

  // The page's table says what levels.csv says.
  for (std::size_t i = 1; i < levels.size(); ++i) EXPECT_EQ(HtmlRow(html, levels[i][0]), levels[i]) << i;

  // levels.csv adds up runs.csv: runs, wins and the mean food cooked per level.
  std::map<std::string, int> runCount, wins, food;
  for (std::size_t i = 1; i < runs.size(); ++i) {
    ++runCount[runs[i][0]];
    wins[runs[i][0]] += runs[i][3] == "win" ? 1 : 0;
    food[runs[i][0]] += std::stoi(runs[i][6]);
  }
  for (std::size_t i = 1; i < levels.size(); ++i) {
    const std::string& level = levels[i][0];
    EXPECT_EQ(std::stoi(levels[i][2]), runCount[level]);
    EXPECT_EQ(std::stoi(levels[i][3]), wins[level]);
    EXPECT_NEAR(std::stod(levels[i][9]), food[level] / 3.0, 0.005);
  }

  // Each run is the human-like player's play of that level and seed, as one in this process.
  test_support::TempFolder data("emberchef-report-data");
  emberchef::AutoplaySettings settings;
  settings.assetsDir = EMBER_ASSETS_DIR;
  settings.dataDir = data.path();
  settings.levels = 1;
  settings.firstLevel = 2;
  settings.seed = 3;
  settings.player = emberchef::PlayerKind::Human;
  emberchef::LevelResult played;
  settings.onLevel = [&played](const emberchef::LevelResult& result) { played = result; };
  std::FILE* sink = std::fopen("/dev/null", "w");
  emberchef::RunAutoplay(settings, sink);
  std::fclose(sink);
  const std::vector<std::string>& row = runs.back();  // level 2, seed 3
  ASSERT_EQ(row[0], "2");
  ASSERT_EQ(row[1], "3");
  EXPECT_EQ(row[3], played.success ? "win" : "loss");
  EXPECT_EQ(std::stoi(row[6]), played.foodCooked);
  EXPECT_EQ(std::stoi(row[9]), played.flamePresses);
  EXPECT_EQ(std::stoi(row[10]), played.chefTaps);

  // And the same seeds give the same numbers again.
  test_support::TempFolder again("emberchef-report");
  ASSERT_EQ(Report(again.path()), 0);
  EXPECT_EQ(ReadText(again.path() / "runs.csv"), ReadText(out.path() / "runs.csv"));
  EXPECT_EQ(ReadText(again.path() / "levels.csv"), ReadText(out.path() / "levels.csv"));
}

}  // namespace
