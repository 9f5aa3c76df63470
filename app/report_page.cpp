/*
 * Turns a list of played runs into a difficulty report: one HTML page with inline SVG charts, and
 * two CSV texts. Summarize folds the runs into one record per level, which LevelsCsv and
 * ReportHtml then take, while the charts of single runs and RunsCsv read the runs directly. Page
 * and CSV share the same cell and number formatting, so their figures agree. Everything is
 * returned as text; writing the files is left to the caller.
 */
#include "app/report_page.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace emberchef {

namespace {

constexpr int LEVELS_IN_ROUND = 5;
// The aim falls in a straight line between these two over the five levels, 13.75 points a level.
// The introduction in ReportHtml repeats 90% and 35% in words, so it must change with them.
constexpr double AIM_FIRST = 90.0;
constexpr double AIM_LAST = 35.0;

std::string Fixed(double value, int decimals) {
  char text[64];
  // snprintf never writes past the buffer and always ends the text, so an extremely long number is
  // cut to 63 characters.
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Every number the page shows and the CSV holds goes through here.
std::string Percent(double value) { return Fixed(value, 1); }
std::string Mean(double value) { return Fixed(value, 2); }
// Track positions and times of one run: enough digits to tell runs apart.
std::string Exact(double value) { return Fixed(value, 3); }

// Works character by character on the input, so the ampersands it adds are not escaped again.
// Single quotes pass through unchanged, so an attribute holding escaped text has to be written in
// double quotes.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Where along the track (0 the start line, 1 the finish line) a z lies.
double AlongTrack(float z, float finishZ) {
  // Without a finish line there is nothing to divide by, so every position falls on the start.
  if (finishZ <= 0) return 0;
  // Positions before the start or beyond the finish are held at the ends: z 30 on a track of 120
  // gives 0.25, z 130 gives 1.
  return std::clamp(static_cast<double>(z) / finishZ, 0.0, 1.0);
}

constexpr const char* BOMB_COLOUR = "#d62828";
constexpr const char* ENEMY_COLOUR = "#1d6fb8";
constexpr const char* GATE_COLOUR = "#1d6fb8";
constexpr const char* WIN_COLOUR = "#2a9d8f";
constexpr const char* BAND_COLOUR = "#b7e4c7";

// One set of bars. The values follow the order of the levels passed to the chart, one for each
// level.
struct Series {
  std::string name;
  std::string colour;
  std::vector<double> values;
};

// Bars per level, side by side for several series, with an optional aim band per level.
std::string BarChart(const std::string& id, const std::string& title, const std::vector<LevelSummary>& levels,
                     const std::vector<Series>& series, double top, const std::string& unit, bool aimBand) {
  const int width = 640;
  const int height = 260;
  const int left = 48;
  const int bottom = 36;
  const int plotTop = 30;
  // 260 - 36 - 30 leaves 194 units for the bars.
  const double plotHeight = height - bottom - plotTop;
  // Each level gets an equal share of the width: with five levels (640 - 48 - 10) / 5 = 116.4.
  const double slot = levels.empty() ? 0 : static_cast<double>(width - left - 10) / levels.size();
  // SVG counts y downwards, hence the 1 minus. With top 100, the value 100 lands at 30, 50 at 127
  // and 0 at 224. The top must be above zero, which every call in ReportHtml ensures.
  auto y = [&](double value) { return plotTop + plotHeight * (1.0 - std::clamp(value / top, 0.0, 1.0)); };
  std::string svg = "<svg id=\"" + id + "\" viewBox=\"0 0 " + std::to_string(width) + " " + std::to_string(height) +
                    "\" width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) +
                    "\" role=\"img\" aria-label=\"" + Escaped(title) + "\">\n";
  svg += "<text x=\"8\" y=\"18\" class=\"title\">" + Escaped(title) + "</text>\n";
  for (int tick = 0; tick <= 4; ++tick) {
    const double value = top * tick / 4;
    svg += "<line x1=\"" + std::to_string(left) + "\" x2=\"" + std::to_string(width - 10) + "\" y1=\"" +
           Fixed(y(value), 1) + "\" y2=\"" + Fixed(y(value), 1) + "\" class=\"grid\"/>";
    // Below a top of 10 the labels get a decimal, since whole numbers would repeat: a top of 1.15
    // has ticks near 0.3 and 0.6. The extra 4 moves the text down to centre it on its grid line.
    svg += "<text x=\"" + std::to_string(left - 6) + "\" y=\"" + Fixed(y(value) + 4, 1) + "\" class=\"axis\" "
           "text-anchor=\"end\">" + Fixed(value, top < 10 ? 1 : 0) + unit + "</text>\n";
  }
  // The bars of one level share 70% of its slot. Two series in a slot of 116.4 get about 40.7
  // each, of which 90% is painted to leave a gap.
  const double barWidth = series.empty() ? 0 : slot * 0.7 / series.size();
  for (std::size_t i = 0; i < levels.size(); ++i) {
    const double x0 = left + slot * i + slot * 0.15;
    if (aimBand) {
      // Drawn before the bars, because SVG paints later shapes on top. It covers 5% to 95% of the
      // slot, a little wider than the bars.
      svg += "<rect class=\"aim\" x=\"" + Fixed(x0 - slot * 0.1, 1) + "\" width=\"" + Fixed(slot * 0.9, 1) +
             "\" y=\"" + Fixed(y(levels[i].aimHighPercent), 1) + "\" height=\"" +
             Fixed(y(levels[i].aimLowPercent) - y(levels[i].aimHighPercent), 1) + "\" fill=\"" + BAND_COLOUR +
             "\"/>\n";
    }
    for (std::size_t s = 0; s < series.size(); ++s) {
      // A series shorter than the level list draws a zero bar instead of reading past its end.
      const double value = i < series[s].values.size() ? series[s].values[i] : 0;
      const double x = x0 + barWidth * s;
      svg += "<rect x=\"" + Fixed(x, 1) + "\" width=\"" + Fixed(barWidth * 0.9, 1) + "\" y=\"" + Fixed(y(value), 1) +
             "\" height=\"" + Fixed(y(0) - y(value), 1) + "\" fill=\"" + series[s].colour + "\"><title>" +
             Escaped(series[s].name) + ": " + Mean(value) + "</title></rect>";
      // The label prints the value as given, even where the bar itself is held at the top of the
      // chart.
      svg += "<text x=\"" + Fixed(x + barWidth * 0.45, 1) + "\" y=\"" + Fixed(y(value) - 4, 1) +
             "\" class=\"value\" text-anchor=\"middle\">" + Fixed(value, 1) + "</text>\n";
    }
    svg += "<text x=\"" + Fixed(left + slot * (i + 0.5), 1) + "\" y=\"" + std::to_string(height - bottom + 16) +
           "\" class=\"axis\" text-anchor=\"middle\">L" + std::to_string(levels[i].level) + "</text>\n";
  }
  // A legend once there is more than one thing to tell apart.
  double legendX = width - 10;
  // Runs from the last series to the first, because the legend is laid out from the right edge.
  // Testing s before lowering it keeps the unsigned index from wrapping below zero.
  for (std::size_t s = series.size(); series.size() > 1 && s-- > 0;) {
    // Reserves about 7 units a character plus the colour box and a gap. "chef taps" takes 8 + 63 +
    // 14 = 85, so it starts at 545, and "flame presses" then starts at 432.
    legendX -= 8 + 7.0 * series[s].name.size() + 14;
    svg += "<rect x=\"" + Fixed(legendX, 1) + "\" y=\"8\" width=\"10\" height=\"10\" fill=\"" + series[s].colour +
           "\"/><text x=\"" + Fixed(legendX + 14, 1) + "\" y=\"17\" class=\"axis\">" + Escaped(series[s].name) +
           "</text>";
  }
  // Uses the same corner as the series legend. The one chart with a band has a single series and
  // so draws no legend there.
  if (aimBand) {
    svg += "<rect x=\"" + std::to_string(width - 150) + "\" y=\"8\" width=\"10\" height=\"10\" fill=\"" +
           BAND_COLOUR + "\"/><text x=\"" + std::to_string(width - 136) + "\" y=\"17\" class=\"axis\">aim band</text>";
  }
  return svg + "</svg>\n";
}

// Per level, the track from start (left) to finish (right): every run's bombs and gates as
// faint ticks, and where each lost run ended.
std::string WhereRunsEnd(const std::vector<LevelSummary>& levels, const std::vector<ReportRun>& runs) {
  const int width = 640;
  const int rowHeight = 70;
  const int left = 48;
  const int right = 10;
  // 40 units for the title and key, then 70 a level: five levels make 390.
  const int height = 40 + rowHeight * static_cast<int>(levels.size());
  const double span = width - left - right;
  std::string svg = "<svg id=\"ends\" viewBox=\"0 0 " + std::to_string(width) + " " + std::to_string(height) +
                    "\" width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) +
                    "\" role=\"img\" aria-label=\"Where runs end\">\n";
  svg += "<text x=\"8\" y=\"18\" class=\"title\">Where lost runs end along the track (start left, finish "
         "right)</text>\n";
  svg += "<circle cx=\"" + std::to_string(width - 240) + "\" cy=\"30\" r=\"4\" fill=\"" + BOMB_COLOUR +
         "\"/><text x=\"" + std::to_string(width - 232) + "\" y=\"34\" class=\"axis\">bomb</text>";
  svg += "<rect x=\"" + std::to_string(width - 190) + "\" y=\"26\" width=\"8\" height=\"8\" fill=\"" + ENEMY_COLOUR +
         "\"/><text x=\"" + std::to_string(width - 178) + "\" y=\"34\" class=\"axis\">enemy at a gate</text>";
  svg += "<line x1=\"" + std::to_string(width - 80) + "\" x2=\"" + std::to_string(width - 80) +
         "\" y1=\"25\" y2=\"35\" stroke=\"" + BOMB_COLOUR + "\"/><line x1=\"" + std::to_string(width - 76) + "\" x2=\"" +
         std::to_string(width - 76) + "\" y1=\"25\" y2=\"35\" stroke=\"" + GATE_COLOUR +
         "\" stroke-width=\"2\"/><text x=\"" + std::to_string(width - 70) + "\" y=\"34\" class=\"axis\">track</text>\n";
  for (std::size_t i = 0; i < levels.size(); ++i) {
    const int top = 40 + rowHeight * static_cast<int>(i);
    const int trackY = top + 22;
    svg += "<g class=\"strip\" data-level=\"" + std::to_string(levels[i].level) + "\">";
    svg += "<text x=\"8\" y=\"" + std::to_string(trackY + 4) + "\" class=\"axis\">L" +
           std::to_string(levels[i].level) + "</text>";
    svg += "<line x1=\"" + std::to_string(left) + "\" x2=\"" + std::to_string(width - right) + "\" y1=\"" +
           std::to_string(trackY) + "\" y2=\"" + std::to_string(trackY) + "\" class=\"track\"/>";
    // Counts the lost runs of this level only, to spread their markers over rows.
    int row = 0;
    for (const ReportRun& run : runs) {
      // The runs are searched again for each level, so they may come in any order.
      if (run.level != levels[i].level) continue;
      const LevelResult& r = run.result;
      for (float z : r.bombZs) {
        // Scaled by the run's own finish, so runs on tracks of different length line up.
        const double x = left + span * AlongTrack(z, r.finishZ);
        // Almost transparent on purpose: ticks of many runs add up, so places where bombs often
        // lie look darker. Bombs go above the track line and gates below it.
        svg += "<line x1=\"" + Fixed(x, 1) + "\" x2=\"" + Fixed(x, 1) + "\" y1=\"" + std::to_string(trackY - 8) +
               "\" y2=\"" + std::to_string(trackY) + "\" stroke=\"" + BOMB_COLOUR + "\" stroke-opacity=\"0.12\"/>";
      }
      for (float z : r.gateZs) {
        const double x = left + span * AlongTrack(z, r.finishZ);
        svg += "<line x1=\"" + Fixed(x, 1) + "\" x2=\"" + Fixed(x, 1) + "\" y1=\"" + std::to_string(trackY) +
               "\" y2=\"" + std::to_string(trackY + 8) + "\" stroke=\"" + GATE_COLOUR +
               "\" stroke-width=\"2\" stroke-opacity=\"0.2\"/>";
      }
      if (!r.success) {
        const double x = left + span * AlongTrack(r.endZ, r.finishZ);
        // Markers go round six rows, 5 units apart, so runs ending at the same place do not hide
        // each other; the seventh returns to the first row. The lowest is 39 below the track line,
        // 61 into a strip of 70.
        const int y = trackY + 14 + (row++ % 6) * 5;
        const std::string tip = "<title>seed " + std::to_string(run.seed) + ": " + r.cause + " at " +
                                Percent(100 * AlongTrack(r.endZ, r.finishZ)) + "% of the track</title>";
        // Any cause other than "bomb" is drawn as an enemy, the same split that Summarize counts
        // by.
        if (r.cause == "bomb") {
          svg += "<circle class=\"end bomb\" cx=\"" + Fixed(x, 1) + "\" cy=\"" + std::to_string(y) + "\" r=\"3\" fill=\"" +
                 BOMB_COLOUR + "\">" + tip + "</circle>";
        } else {
          svg += "<rect class=\"end enemy\" x=\"" + Fixed(x - 3, 1) + "\" y=\"" + std::to_string(y - 3) +
                 "\" width=\"6\" height=\"6\" fill=\"" + ENEMY_COLOUR + "\">" + tip + "</rect>";
        }
      }
    }
    svg += "</g>\n";
  }
  return svg + "</svg>\n";
}

// Food cooked in each run: one dot a run, a row a level; hollow for a lost run.
std::string FoodPerRun(const std::vector<LevelSummary>& levels, const std::vector<ReportRun>& runs) {
  const int width = 640;
  const int rowHeight = 36;
  const int left = 48;
  const int right = 10;
  const int height = 56 + rowHeight * static_cast<int>(levels.size());
  // Starts at 1 so that the divisions by it below hold even with no runs or no food.
  int most = 1;
  for (const ReportRun& run : runs) most = std::max(most, run.result.food);
  const double span = width - left - right;
  std::string svg = "<svg id=\"food\" viewBox=\"0 0 " + std::to_string(width) + " " + std::to_string(height) +
                    "\" width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) +
                    "\" role=\"img\" aria-label=\"Food cooked per run\">\n";
  svg += "<text x=\"8\" y=\"18\" class=\"title\">Food cooked per run (filled: won, hollow: lost)</text>\n";
  // Aims at roughly eight steps. With 50 the step is 6 and the ticks go from 0 to 48; with 5 the
  // division gives 0, and without the lower limit of 1 the loop would never end.
  for (int tick = 0; tick <= most; tick += std::max(1, most / 8)) {
    const double x = left + span * tick / most;
    svg += "<line x1=\"" + Fixed(x, 1) + "\" x2=\"" + Fixed(x, 1) + "\" y1=\"30\" y2=\"" +
           std::to_string(height - 20) + "\" class=\"grid\"/><text x=\"" + Fixed(x, 1) + "\" y=\"" +
           std::to_string(height - 6) + "\" class=\"axis\" text-anchor=\"middle\">" + std::to_string(tick) +
           "</text>";
  }
  for (std::size_t i = 0; i < levels.size(); ++i) {
    const int rowY = 40 + rowHeight * static_cast<int>(i);
    svg += "<text x=\"8\" y=\"" + std::to_string(rowY + 14) + "\" class=\"axis\">L" +
           std::to_string(levels[i].level) + "</text>";
    int n = 0;
    for (const ReportRun& run : runs) {
      if (run.level != levels[i].level) continue;
      const double x = left + span * run.result.foodCooked / most;
      // Dots cycle through seven heights, 4 units apart, so equal results stay visible side by
      // side. The offsets run from 4 to 28 within a row of 36.
      const int y = rowY + 4 + (n++ % 7) * 4;
      svg += "<circle cx=\"" + Fixed(x, 1) + "\" cy=\"" + std::to_string(y) + "\" r=\"3\" " +
             (run.result.success ? std::string("fill=\"") + WIN_COLOUR + "\""
                                 : std::string("fill=\"none\" stroke=\"") + BOMB_COLOUR + "\"") +
             "><title>seed " + std::to_string(run.seed) + ": " + std::to_string(run.result.foodCooked) + " of " +
             std::to_string(run.result.food) + "</title></circle>";
    }
    svg += "\n";
  }
  return svg + "</svg>\n";
}

}  // namespace

// Level 1 gives 90, level 3 gives 62.5 and level 5 gives 35. Levels above 5 keep 35, and numbers
// below 1 count as level 1.
double AimLowPercent(int level) {
  const int inRound = std::clamp(level, 1, LEVELS_IN_ROUND);
  return AIM_FIRST - (AIM_FIRST - AIM_LAST) * (inRound - 1) / (LEVELS_IN_ROUND - 1);
}

// The top of a band is the bottom of the one before it, so the bands join without a gap: level 3
// reaches up to 76.25, the low end of level 2. From level 5 on it is 48.75, and level 1 has no
// level before it, so it goes up to 100.
double AimHighPercent(int level) { return level <= 1 ? 100.0 : AimLowPercent(std::min(level, LEVELS_IN_ROUND) - 1); }

// Levels come out in the order in which they first appear in the runs, not sorted by number. The
// charts and tables keep that order.
std::vector<LevelSummary> Summarize(const std::vector<ReportRun>& runs) {
  std::vector<LevelSummary> levels;
  // Holds positions and not pointers, because the vector may move its elements as it grows.
  std::map<int, std::size_t> index;
  for (const ReportRun& run : runs) {
    // emplace adds nothing when the level is already there and returns the old entry, so one
    // lookup serves both cases.
    auto [it, added] = index.emplace(run.level, levels.size());
    if (added) {
      levels.emplace_back();
      levels.back().level = run.level;
      // Taken from the first run of the level; later runs do not change it.
      levels.back().scene = run.result.scene;
      levels.back().aimLowPercent = AimLowPercent(run.level);
      levels.back().aimHighPercent = AimHighPercent(run.level);
    }
    LevelSummary& level = levels[it->second];
    const LevelResult& r = run.result;
    ++level.runs;
    if (r.success) ++level.wins;
    if (!r.success && r.cause == "bomb") ++level.bombLosses;
    // Together with the line before, each loss is counted exactly once, so wins and both kinds of
    // losses add up to the runs.
    if (!r.success && r.cause != "bomb") ++level.enemyLosses;
    // The mean fields hold plain sums until the loop below divides them.
    level.meanFoodCooked += r.foodCooked;
    level.meanFood += r.food;
    level.meanSeconds += r.playSeconds;
    level.meanFlamePresses += r.flamePresses;
    level.meanChefTaps += r.chefTaps;
  }
  for (LevelSummary& level : levels) {
    // Never zero, since a summary is created only when a run for it is at hand. Being a double, it
    // also keeps the divisions from dropping fractions.
    const double n = level.runs;
    level.winPercent = 100.0 * level.wins / n;
    level.meanFoodCooked /= n;
    level.meanFood /= n;
    level.meanSeconds /= n;
    level.meanFlamePresses /= n;
    level.meanChefTaps /= n;
  }
  return levels;
}

namespace {

// The columns of the level table, in the page and in levels.csv alike.
std::vector<std::string> LevelHeader() {
  // The order must match LevelCells one for one. ReportHtml also relies on the scene being the
  // second column.
  return {"level", "scene", "runs", "wins", "win %", "aim low %", "aim high %", "bomb losses", "enemy losses",
          "food cooked", "food", "seconds", "flame presses", "chef taps"};
}

// Already formatted as text, so page and CSV round alike: percentages to one decimal, means to
// two.
std::vector<std::string> LevelCells(const LevelSummary& level) {
  return {std::to_string(level.level),      level.scene,
          std::to_string(level.runs),       std::to_string(level.wins),
          Percent(level.winPercent),        Percent(level.aimLowPercent),
          Percent(level.aimHighPercent),    std::to_string(level.bombLosses),
          std::to_string(level.enemyLosses), Mean(level.meanFoodCooked),
          Mean(level.meanFood),             Mean(level.meanSeconds),
          Mean(level.meanFlamePresses),     Mean(level.meanChefTaps)};
}

std::string CsvLine(const std::vector<std::string>& cells) {
  std::string line;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) line += ',';
    // Only cells with a comma, a quote or a line break are wrapped in quotes. Inside them a quote
    // is doubled, so a"b becomes "a""b".
    const bool quote = cells[i].find_first_of(",\"\n") != std::string::npos;
    if (!quote) {
      line += cells[i];
      continue;
    }
    line += '"';
    for (char c : cells[i]) line += c == '"' ? std::string("\"\"") : std::string(1, c);
    line += '"';
  }
  return line + "\n";
}

}  // namespace

std::string LevelsCsv(const std::vector<LevelSummary>& levels) {
  std::string csv = CsvLine(LevelHeader());
  for (const LevelSummary& level : levels) csv += CsvLine(LevelCells(level));
  return csv;
}

std::string RunsCsv(const std::vector<ReportRun>& runs) {
  // These names must stay in step with the cells built below; unlike the level table, there is no
  // shared list for them.
  std::string csv = CsvLine({"level", "seed", "scene", "result", "cause", "end along track %", "food cooked", "food",
                             "seconds", "flame presses", "chef taps", "bombs", "gates"});
  for (const ReportRun& run : runs) {
    const LevelResult& r = run.result;
    // One row a run, in the order given. The end of a won run is written too, while the cause is
    // passed on as the result holds it.
    csv += CsvLine({std::to_string(run.level), std::to_string(run.seed), r.scene, r.success ? "win" : "loss", r.cause,
                    Percent(100 * AlongTrack(r.endZ, r.finishZ)), std::to_string(r.foodCooked),
                    std::to_string(r.food), Exact(r.playSeconds), std::to_string(r.flamePresses),
                    std::to_string(r.chefTaps), std::to_string(r.bombZs.size()), std::to_string(r.gateZs.size())});
  }
  return csv;
}

std::string ReportHtml(const std::vector<LevelSummary>& levels, const std::vector<ReportRun>& runs,
                       const std::string& subtitle) {
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>Ember Chef: difficulty report</title>\n<style>\n"
      "body{font-family:sans-serif;margin:24px;color:#222;background:#fafafa;max-width:980px}\n"
      "table{border-collapse:collapse;font-size:13px;margin:12px 0}td,th{border:1px solid #ccc;padding:3px 6px;"
      "text-align:right}th{background:#eee}td.scene{text-align:left}\n"
      "svg{display:block;margin:18px 0;background:#fff;border:1px solid #ddd}\n"
      ".title{font-size:14px;font-weight:bold;fill:#222}.axis{font-size:11px;fill:#444}"
      ".value{font-size:10px;fill:#222}.grid{stroke:#e4e4e4}.track{stroke:#888;stroke-width:2}\n"
      "</style>\n</head>\n<body>\n<h1>Difficulty report</h1>\n<p>" +
      Escaped(subtitle) +
      "</p>\n<p>The human-like built-in player (it sees the screen, reacts after 250 ms) played each level once "
      "per seed. The aim: level 1 won at least 90% of the time, each level below the one before, level 5 at "
      "least 35%.</p>\n<table id=\"levels\">\n<tr>";
  for (const std::string& name : LevelHeader()) html += "<th>" + Escaped(name) + "</th>";
  html += "</tr>\n";
  for (const LevelSummary& level : levels) {
    html += "<tr data-level=\"" + std::to_string(level.level) + "\">";
    const std::vector<std::string> cells = LevelCells(level);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      // The scene is the one text column, so it gets the class that aligns it left.
      html += std::string(i == 1 ? "<td class=\"scene\">" : "<td>") + Escaped(cells[i]) + "</td>";
    }
    html += "</tr>\n";
  }
  // The links are relative, so the two CSV files must be saved beside the page under exactly these
  // names.
  html += "</table>\n<p>The same numbers: <a href=\"levels.csv\">levels.csv</a>, every run: "
          "<a href=\"runs.csv\">runs.csv</a>.</p>\n";

  // Filled in the order of the levels, as BarChart matches values to levels by position.
  std::vector<double> wins;
  std::vector<double> seconds;
  std::vector<double> presses;
  std::vector<double> taps;
  for (const LevelSummary& level : levels) {
    wins.push_back(level.winPercent);
    seconds.push_back(level.meanSeconds);
    presses.push_back(level.meanFlamePresses);
    taps.push_back(level.meanChefTaps);
  }
  html += BarChart("winrate", "Win rate per level", levels, {{"win %", WIN_COLOUR, wins}}, 100, "%", true);
  html += WhereRunsEnd(levels, runs);
  html += FoodPerRun(levels, runs);
  // Starting at 1 keeps the chart's top above zero when there are no levels or no time was played.
  double longest = 1;
  for (double s : seconds) longest = std::max(longest, s);
  // The 15% on top leaves room for the number above the tallest bar: a longest mean of 60 gives a
  // top of 69.
  html += BarChart("seconds", "Seconds of play per level (mean)", levels, {{"seconds", "#e9c46a", seconds}},
                   longest * 1.15, "", false);
  double most = 1;
  // One maximum over both series, so that presses and taps are drawn to the same scale and can be
  // compared.
  for (std::size_t i = 0; i < levels.size(); ++i) most = std::max({most, presses[i], taps[i]});
  html += BarChart("taps", "Taps needed per level (mean)", levels,
                   {{"flame presses", "#f4a261", presses}, {"chef taps", "#8d99ae", taps}}, most * 1.15, "", false);
  return html + "</body>\n</html>\n";
}

}  // namespace emberchef
