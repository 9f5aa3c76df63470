/*
 * Parses the command line into Options, and finds the assets folder to run with. ParseOptions
 * takes names and values from an ArgumentReader in a single pass, stops at the first bad argument,
 * and keeps the names it saw. After the pass, CombinationProblem judges those names together, so
 * the order of options on the command line does not matter to it. Names and values are views into
 * argv, which must outlive the parse; what goes into Options is copied.
 */
#include "app/options.h"

#include "engine/install_layout.h"

#include <charconv>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace emberchef {
namespace {

// A whole decimal number in [minimum, maximum], nothing before or after it.
template <class Integer>
bool ReadNumber(std::string_view text, Integer minimum, Integer maximum, Integer& out) {
  // from_chars would take a minus sign for signed types, so signs are refused here for all types
  // alike.
  if (text.empty() || text.front() == '+' || text.front() == '-') return false;
  Integer value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Catches overflow as well as leftovers: "12x" parses as 12 but stops at the x, which is not the
  // end. The caller's variable is untouched on every failure.
  if (error != std::errc{} || end != text.data() + text.size()) return false;
  if (value < minimum || value > maximum) return false;
  out = value;
  return true;
}

// Walks argv once, with at most one pending "=value" between calls. Each TakeName must be followed
// by TakeValue or a HasUnusedValue check, because the next TakeName drops a value nobody took.
class ArgumentReader {
 public:
  ArgumentReader(int argc, const char* const* argv) : argc_(argc), argv_(argv) {}

  bool Done() const { return next_ >= argc_; }

  // The next argument, split at "=" when it is "--name=value".
  std::string_view TakeName() {
    // Reads without a bounds check, so Done() must be false before the call.
    std::string_view arg = argv_[next_++];
    inlineValue_.reset();
    if (arg.starts_with("--")) {
      // Splits at the first "=" only: "--assets=a=b" gives the name --assets and the value a=b. A
      // single-dash argument is never split, so "-h=1" stays whole and ends up as an unknown
      // option.
      if (std::size_t equals = arg.find('='); equals != std::string_view::npos) {
        inlineValue_ = arg.substr(equals + 1);
        arg = arg.substr(0, equals);
      }
    }
    return arg;
  }

  // The value of the option just taken: after "=" or the next argument.
  std::optional<std::string_view> TakeValue() {
    // Hands the value over and clears it, so it cannot be taken twice. "--data-dir=" yields an
    // empty value, which differs from having none.
    if (inlineValue_) return std::exchange(inlineValue_, std::nullopt);
    // The next argument is taken whatever it looks like: in "--seed --trace" the value is
    // "--trace", which then fails as a number.
    if (next_ >= argc_) return std::nullopt;
    return std::string_view(argv_[next_++]);
  }

  // An "=value" on an option that takes none.
  bool HasUnusedValue() const { return inlineValue_.has_value(); }

 private:
  int argc_;
  const char* const* argv_;
  // Starts at 1 to step over the program name in argv[0].
  int next_ = 1;
  std::optional<std::string_view> inlineValue_;
};

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Options that mean something only beside another: the first one missing, with why.
struct Needs {
  std::string_view option;
  std::string_view needed;
  std::string_view why;
};
// Checked from top to bottom, and the first broken rule is the one reported. An option with two
// rows needs both others: --chef-taps alone is first told about --screenshot, and once that is
// given, about --autoplay.
constexpr Needs NEEDS[] = {
    {"--chef-taps", "--screenshot", "it limits the built-in player's taps in a screenshot run"},
    {"--chef-taps", "--autoplay", "it limits the built-in player's taps in a screenshot run"},
    {"--trace", "--screenshot", "it prints where a screenshot run stands after every frame"},
    {"--player", "--autoplay", "it picks which built-in player plays"},
    {"--seeds", "--report", "it says how many seeds each level of a report is played with"},
};

// What --demo uses besides itself; every other option would be ignored, so it is refused.
constexpr std::string_view DEMO_TAKES[] = {"--demo", "--assets"};

// The problem with a command line that parsed, or nothing.
std::optional<std::string> CombinationProblem(const std::vector<std::string_view>& given) {
  auto has = [&given](std::string_view name) {
    for (std::string_view g : given) {
      if (g == name) return true;
    }
    return false;
  };
  // Comes before the table, so --demo with --trace is reported as a clash with the demo and not as
  // a missing --screenshot.
  if (has("--demo")) {
    // Goes through the names in the order typed, so the message names the first one that does not
    // fit.
    for (std::string_view name : given) {
      bool taken = false;
      for (std::string_view demo : DEMO_TAKES) taken = taken || name == demo;
      if (!taken) {
        return "--demo runs the engine's demo scene on its own and takes no " + std::string(name) +
               " (it takes only --assets); leave out one or the other";
      }
    }
  }
  for (const Needs& rule : NEEDS) {
    if (has(rule.option) && !has(rule.needed)) {
      // Only --screenshot gets a " FILE" suffix, to show in the message that it takes a value.
      return std::string(rule.option) + " needs " + std::string(rule.needed) +
             (rule.needed == "--screenshot" ? " FILE" : "") + " (" + std::string(rule.why) + ")";
    }
  }
  return std::nullopt;
}

}  // namespace

engine::Result<Options> ParseOptions(int argc, const char* const* argv) {
  Options options;
  ArgumentReader args(argc, argv);
  auto fail = [](std::string message) -> engine::Result<Options> { return engine::Error{std::move(message)}; };

  // Names are recorded because Options alone cannot show what was typed: --seeds 50 leaves the
  // same value as no --seeds at all, yet it still needs --report.
  std::vector<std::string_view> given;
  while (!args.Done()) {
    const std::string_view name = args.TakeName();
    // Both spellings of help are stored as one name, so later lookups need to know only the long
    // form.
    given.push_back(name == "-h" ? "--help" : name);
    bool* flag = nullptr;
    if (name == "--help" || name == "-h") flag = &options.help;
    if (name == "--version") flag = &options.version;
    if (name == "--demo") flag = &options.demo;
    if (name == "--check") flag = &options.check;
    if (name == "--watch") flag = &options.watch;
    if (name == "--headless") flag = &options.headless;
    if (name == "--autoplay") flag = &options.autoplay;
    if (name == "--trace") flag = &options.trace;
    if (flag != nullptr) {
      // Refuses "--watch=no", which would otherwise switch the flag on. An empty "--watch=" is
      // refused as well, since the value is present.
      if (args.HasUnusedValue()) return fail(std::string(name) + " takes no value");
      *flag = true;
      continue;
    }

    const bool known = name == "--levels" || name == "--seed" || name == "--data-dir" || name == "--assets" ||
                       name == "--screenshot" || name == "--frames" || name == "--input" ||
                       name == "--chef-taps" || name == "--player" ||
                       name == "--report" || name == "--seeds";
    // Tested before a value is taken, so a mistyped last option is called unknown and not told
    // that it needs a value. A new option with a value must be added both to this list and to the
    // chain below.
    if (!known) return fail("unknown option " + Quoted(name) + " (see --help)");
    const std::optional<std::string_view> value = args.TakeValue();
    if (!value) return fail(std::string(name) + " needs a value");

    // A comma alone decides between a list and a count: "3" means three levels, "3,5" means levels
    // 3 and 5.
    if (name == "--levels" && value->find(',') != std::string_view::npos) {
      // A second list replaces the first instead of adding to it.
      options.levelList.clear();
      for (std::string_view rest = *value; !rest.empty();) {
        const std::size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        int level = 0;
        // An empty item fails here too, so "1,,3" is refused at its second item.
        if (!ReadNumber(item, 1, std::numeric_limits<int>::max(), level)) {
          return fail("--levels " + Quoted(*value) + ": " + Quoted(item) +
                      " is not a level; expected level numbers from 1 between commas, like 1,3,5");
        }
        options.levelList.push_back(level);
        // For "1,3,5" the rest goes from "3,5" to "5" to empty, and the last step finds no comma.
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        // An empty rest would end the loop quietly, so "1,3," has to be caught here, while it is
        // still known that a comma came before.
        if (comma != std::string_view::npos && rest.empty()) {
          return fail("--levels " + Quoted(*value) + ": a level number is missing after the last comma");
        }
      }
      options.levelsGiven = true;
    } else if (name == "--levels") {
      int levels = 0;
      if (!ReadNumber(*value, 1, std::numeric_limits<int>::max(), levels)) {
        return fail("--levels " + Quoted(*value) + ": expected a whole number of levels, 1 or more (or, with "
                    "--report, level numbers like 1,3,5)");
      }
      options.levels = levels;
      options.levelsGiven = true;
    } else if (name == "--seeds") {
      int seeds = 0;
      if (!ReadNumber(*value, 1, 100000, seeds)) {
        return fail("--seeds " + Quoted(*value) + ": expected a whole number of seeds from 1 to 100000");
      }
      options.seeds = seeds;
    } else if (name == "--seed") {
      std::uint64_t seed = 0;
      // Both limits are spelled as 64-bit unsigned so that the template deduces one type from all
      // its arguments.
      if (!ReadNumber(*value, std::uint64_t{0}, std::numeric_limits<std::uint64_t>::max(), seed)) {
        return fail("--seed " + Quoted(*value) + ": expected a whole number from 0 to 18446744073709551615");
      }
      options.seed = seed;
    } else if (name == "--frames") {
      int frames = 0;
      if (!ReadNumber(*value, 1, std::numeric_limits<int>::max(), frames)) {
        return fail("--frames " + Quoted(*value) + ": expected a whole number of frames, 1 or more");
      }
      options.frames = frames;
    } else if (name == "--player") {
      if (*value != "perfect" && *value != "human") {
        return fail("--player " + Quoted(*value) + ": expected perfect or human");
      }
      options.humanPlayer = *value == "human";
    } else if (name == "--chef-taps") {
      int taps = 0;
      if (!ReadNumber(*value, 0, std::numeric_limits<int>::max(), taps)) {
        return fail("--chef-taps " + Quoted(*value) + ": expected a whole number of taps, 0 or more");
      }
      options.chefTaps = taps;
    } else {
      // An empty path in Options stands for "not given", so empty text would silently act like
      // leaving the option out: --assets "" would pick the installed folder.
      if (value->empty()) return fail(std::string(name) + " needs a path, not empty text");
      std::filesystem::path path{std::string(*value)};
      if (name == "--data-dir") options.dataDir = std::move(path);
      if (name == "--assets") options.assetsDir = std::move(path);
      if (name == "--screenshot") options.screenshot = std::move(path);
      if (name == "--input") options.input = std::move(path);
      if (name == "--report") options.report = std::move(path);
    }
  }
  // --help and --version answer whatever else is given.
  if (options.help || options.version) return options;
  if (std::optional<std::string> problem = CombinationProblem(given)) return fail(std::move(*problem));
  return options;
}

// The defaults in this text, 3 levels and 50 seeds, repeat the initial values in Options and have
// to be changed together with them. The pointer is to a string literal, so callers never free it.
const char* UsageText() {
  return "usage: emberchef [--headless --autoplay [--player human]] [--levels N] [--seed N] [--data-dir DIR] [--assets DIR]\n"
         "\n"
         "  --headless       no window: run frame by frame with a fixed frame time of 1/60 s\n"
         "  --autoplay       the built-in player plays: it holds the flame near food, lifts it\n"
         "                   near bombs, taps fast in the chef scene and presses the end-screen\n"
         "                   buttons; one line per level is printed\n"
         "  --player human   with --autoplay: the human-like player instead of the perfect one:\n"
         "                   it sees only the screen, reacts after 250 ms, lifts when a bomb's\n"
         "                   ring shows, presses at gates and taps the chef about 6 times a second\n"
         "  --levels N       levels to play before the run ends (default 3); a failed level\n"
         "                   counts and is played again\n"
         "  --seed N         seed the random generator: the same seed and the same stored\n"
         "                   progress give the same run (without it a seed is drawn and printed)\n"
         "  --data-dir DIR   where the progress is stored (default: the user's data folder);\n"
         "                   the next run with the same folder continues where this one stopped\n"
         "  --assets DIR     play with the assets in DIR (build.json, scenes/, ...) instead of the\n"
         "                   installed ones, e.g. an edited copy of a scene file\n"
         "  --screenshot F   save the last frame as a PNG (window or offscreen runs)\n"
         "  --frames N       frames to run before the screenshot\n"
         "  --input F        scripted pointer presses and releases for the screenshot run\n"
         "                   (or --autoplay: the built-in player plays it)\n"
         "  --chef-taps N    with --screenshot --autoplay: at most N taps in each chef scene\n"
         "  --trace          with --screenshot: print where the run stands after every frame\n"
         "  --watch          in the window: when a scene, template, animator or physics.json of\n"
         "                   the assets changes, the current level is rebuilt from it (same seed);\n"
         "                   a file with a mistake keeps the level and shows what is wrong\n"
         "  --check          load every scene of the build list, every template, animator and\n"
         "                   physics.json without playing; print every problem with where it is;\n"
         "                   exit 0 only when all are clean\n"
         "  --report DIR     the human-like player plays each level with seeds 1 to N (--seeds N,\n"
         "                   default 50; --levels N for levels 1 to N, or a list like 1,3,5; default\n"
         "                   1 to 5) headless on every core, and writes DIR/report.html (win rate\n"
         "                   against the aim, where runs end, food, time, taps) with levels.csv\n"
         "                   and runs.csv beside it\n"
         "  --demo           a developer's tool: load scenes/Demo.json (not in the build list)\n"
         "                   headless, run 3 s of game time and print it\n"
         "                   (with --assets only)\n"
         "  --version        the version\n"
         "  --help           this text\n";
}

// EMBER_VERSION must be defined as a string literal, because the compiler joins it with its
// neighbours.
const char* VersionText() { return "emberchef " EMBER_VERSION "\n"; }

engine::Result<std::filesystem::path> ResolveAssetsFolder(const Options& options) {
  if (!options.assetsDir.empty()) {
    std::error_code ignored;
    // Made absolute so that a later change of the working directory cannot redirect it, and so
    // that the result names a full path.
    const std::filesystem::path folder = std::filesystem::absolute(options.assetsDir, ignored);
    // A folder given by hand that fails the check is an error. It does not fall back to the
    // installed assets, which would hide a mistyped path behind a game that runs.
    if (engine::Result<void> checked = engine::CheckAssetsFolder(folder); !checked) {
      return engine::Error{"--assets: " + checked.error() +
                           "; expected a folder like the game's assets, holding build.json and scenes/"};
    }
    return folder;
  }
  const std::filesystem::path installed = engine::InstalledDataFolder("emberchef");
  if (engine::Result<void> checked = engine::CheckAssetsFolder(installed); !checked) {
    return engine::Error{"the game's assets are not installed beside the binary: " + checked.error() +
                         " (expected <prefix>/share/emberchef for <prefix>/bin/emberchef); reinstall, or pass --assets DIR"};
  }
  return installed;
}

}  // namespace emberchef
