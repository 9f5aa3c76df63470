/*
 * Plays pointer input from a text script. Parse turns each line into an event and sorts the events
 * by frame, and Report hands those of one frame to Input. Positions stay in REFERENCE_SIZE units
 * until they are reported, so the screen size may differ between calls.
 */
#include "engine/input_script.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

#include "engine/input.h"

namespace engine {
namespace {

constexpr const char* EXPECTED = "expected \"FRAME press|release|move X Y\" (FRAME a whole number from 1)";

// A carriage return counts as a blank, so CRLF line ends leave nothing on the last word. The words
// are views into the caller's text, which must outlive them.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) ++at;
    std::size_t end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') ++end;
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

bool ReadFloat(std::string_view word, float& out) {
  float value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  // The whole number must be used up, which refuses "12px"; from_chars also accepts "inf" and
  // "nan", hence the finite check.
  if (error != std::errc{} || end != word.data() + word.size() || !std::isfinite(value)) return false;
  out = value;
  return true;
}

}  // namespace

Result<InputScript> InputScript::Read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Error{"input script " + file.string() + ": cannot be read"};
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return Parse(text, file.string());
}

Result<InputScript> InputScript::Parse(std::string_view text, std::string_view sourceName) {
  InputScript script;
  int lineNumber = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // The last line may lack a newline; start then lands past the end and the loop stops.
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Counted before blank and comment lines are skipped, so errors give the line's real number in
    // the text.
    ++lineNumber;
    const std::vector<std::string_view> words = Words(line);
    // A comment needs its own line: "5 press 10 20 # tap" has six words and is refused below.
    if (words.empty() || words.front().starts_with('#')) continue;

    auto fail = [&](const std::string& problem) {
      return Error{std::string(sourceName) + ":" + std::to_string(lineNumber) + ": " + problem + "; " + EXPECTED};
    };
    if (words.size() != 4) return fail("found " + std::to_string(words.size()) + " words");
    Event event{};
    const auto [frameEnd, frameError] =
        std::from_chars(words[0].data(), words[0].data() + words[0].size(), event.frame);
    // Refuses "2.5", where parsing stops at the point, and "0", which is below 1.
    if (frameError != std::errc{} || frameEnd != words[0].data() + words[0].size() || event.frame < 1) {
      return fail("frame \"" + std::string(words[0]) + "\" is not a whole number from 1");
    }
    if (words[1] == "press") {
      event.kind = Kind::Press;
    } else if (words[1] == "release") {
      event.kind = Kind::Release;
    } else if (words[1] == "move") {
      event.kind = Kind::Move;
    } else {
      return fail("kind \"" + std::string(words[1]) + "\" is not press, release or move");
    }
    if (!ReadFloat(words[2], event.position.x) || !ReadFloat(words[3], event.position.y)) {
      return fail("position \"" + std::string(words[2]) + " " + std::string(words[3]) + "\" is not two numbers");
    }
    script.events_.push_back(event);
  }
  // Report's binary search needs this order. The sort is stable so that a press and a release on
  // the same frame keep their order in the script.
  std::stable_sort(script.events_.begin(), script.events_.end(),
                   [](const Event& a, const Event& b) { return a.frame < b.frame; });
  return script;
}

// Keeps no position between calls: asking for the same frame twice reports its events twice, and a
// frame without events reports nothing.
void InputScript::Report(int frame, Input& input, Vec2 screenSize) const {
  auto first = std::lower_bound(events_.begin(), events_.end(), frame,
                                [](const Event& e, int f) { return e.frame < f; });
  for (auto it = first; it != events_.end() && it->frame == frame; ++it) {
    // Half of REFERENCE_SIZE.x on a screen 800 wide gives 400.
    const Vec2 at{it->position.x * screenSize.x / REFERENCE_SIZE.x, it->position.y * screenSize.y / REFERENCE_SIZE.y};
    switch (it->kind) {
      case Kind::Press: input.ReportPress(at); break;
      case Kind::Release: input.ReportRelease(at); break;
      case Kind::Move: input.ReportMove(at); break;
    }
  }
}

}  // namespace engine
