/*
 * Plays a grid of levels and seeds, each pair in a forked process, and turns the outcomes into a
 * web page and two CSV files. A child plays its one level, sends the result through a pipe as a
 * line of text and exits; the parent waits for children, parses their lines and starts further
 * ones as places come free. A job's index in the job list ties its process, result and exit code
 * together, so the order in which runs finish does not matter. Runs without a result are named on
 * stderr and left out, and the report is still made from the rest.
 */
#include "app/difficulty_report.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>

#include "app/autoplay.h"
#include "clients/shutdown.h"
#include "engine/result.h"

namespace emberchef {

namespace {

namespace fs = std::filesystem;

struct Job {
  int level;
  std::uint64_t seed;
};

// A result travels from the run's process to the report's as one line of text.
std::string Serialize(const LevelResult& r) {
  std::ostringstream line;
  // Nine significant digits are enough to bring a float back exactly.
  line.precision(9);
  // Fields are split at spaces when read, so an empty text goes as "-" to keep later fields in
  // place, and neither text may contain a space. Deserialize must read in this same order.
  line << r.levelNumber << ' ' << (r.scene.empty() ? "-" : r.scene) << ' ' << r.success << ' '
       << (r.cause.empty() ? "-" : r.cause) << ' ' << r.endZ << ' ' << r.finishZ << ' ' << r.foodCooked << ' '
       << r.food << ' ' << r.playSeconds << ' ' << r.flamePresses << ' ' << r.chefTaps << ' ' << r.bombZs.size();
  // The count goes ahead of its values so the reader knows where the list ends: gates at 12.5 and
  // 40 become " 2 12.5 40".
  for (float z : r.bombZs) line << ' ' << z;
  line << ' ' << r.gateZs.size();
  for (float z : r.gateZs) line << ' ' << z;
  line << '\n';
  return line.str();
}

// Returns false for empty or broken text, and may then leave `r` half filled, so the caller must
// drop it.
bool Deserialize(const std::string& text, LevelResult& r) {
  std::istringstream line(text);
  std::size_t bombs = 0;
  std::size_t gates = 0;
  line >> r.levelNumber >> r.scene >> r.success >> r.cause >> r.endZ >> r.finishZ >> r.foodCooked >> r.food >>
      r.playSeconds >> r.flamePresses >> r.chefTaps >> bombs;
  // The limit keeps a garbled count from asking for a huge resize.
  if (!line || bombs > 100000) return false;
  r.bombZs.resize(bombs);
  for (float& z : r.bombZs) line >> z;
  line >> gates;
  // A stream that has failed stays failed, so this check also catches a bad bomb value above.
  if (!line || gates > 100000) return false;
  r.gateZs.resize(gates);
  for (float& z : r.gateZs) line >> z;
  if (r.cause == "-") r.cause.clear();
  return static_cast<bool>(line);
}

// In the run's own process: plays the one level and writes its result to `fd`.
[[noreturn]] void PlayInChild(const ReportSettings& settings, const Job& job, int fd) {
  // The game's own printing is silenced; the result has its own pipe and is not affected.
  const int quiet = ::open("/dev/null", O_WRONLY);
  if (quiet >= 0) {
    ::dup2(quiet, STDOUT_FILENO);
    ::dup2(quiet, STDERR_FILENO);
  }
  // mkdtemp replaces the X's in place, so `pattern` becomes the real path of a folder that this
  // run alone uses.
  std::string pattern = (fs::temp_directory_path() / "emberchef-report-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) ::_exit(AUTOPLAY_BAD_SETUP);
  AutoplaySettings play;
  play.assetsDir = settings.assetsDir;
  play.dataDir = pattern;
  play.levels = 1;
  play.firstLevel = job.level;
  play.seed = job.seed;
  play.player = PlayerKind::Human;
  play.human = settings.human;
  std::string line;
  // If no level is reported, `line` stays empty, nothing is sent and the parent counts the run as
  // missing.
  play.onLevel = [&line](const LevelResult& result) { line = Serialize(result); };
  const int code = RunAutoplay(play, stdout);
  clients::ShutdownClients();
  std::error_code ignored;
  fs::remove_all(pattern, ignored);
  // A write may take only part of the bytes, so each pass goes on from where the last one stopped.
  for (std::size_t written = 0; written < line.size();) {
    const ssize_t n = ::write(fd, line.data() + written, line.size() - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  ::close(fd);
  ::_exit(code);
}

// Reads until end of file, which needs every copy of the write end closed. The parent therefore
// closes its own right after the fork, before a later child could inherit it.
std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

engine::Result<void> WriteFile(const fs::path& file, const std::string& text) {
  // Whole or not at all: a reader never sees half a page.
  const fs::path part = file.string() + ".part";
  {
    // The inner block closes the stream before the rename; the flush makes a failed write show
    // while it can still be reported.
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) return engine::Error{"cannot write " + part.string()};
  }
  std::error_code failed;
  fs::rename(part, file, failed);
  if (failed) return engine::Error{"cannot move " + part.string() + " to " + file.string() + ": " + failed.message()};
  return {};
}

}  // namespace

PlayedRuns PlayReportRuns(const ReportSettings& settings) {
  std::vector<Job> jobs;
  // Levels {1, 2} with 2 seeds give (1,1), (1,2), (2,1), (2,2), which is also the order of the
  // returned runs.
  for (int level : settings.levels) {
    for (int seed = 1; seed <= settings.seeds; ++seed) jobs.push_back({level, static_cast<std::uint64_t>(seed)});
  }
  // hardware_concurrency may return 0 when the count is unknown.
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const int parallel = settings.jobs > 0 ? settings.jobs : cores;

  std::vector<std::optional<LevelResult>> results(jobs.size());
  std::vector<int> codes(jobs.size(), -1);
  struct Running {
    std::size_t job;
    int fd;
  };
  std::map<pid_t, Running> running;
  std::fflush(nullptr);  // nothing buffered is written twice by a child
  std::size_t next = 0;
  while (next < jobs.size() || !running.empty()) {
    while (next < jobs.size() && static_cast<int>(running.size()) < parallel) {
      int fds[2];
      // When a pipe or a fork fails, `next` has not moved, so the same job is tried again after a
      // running child ends.
      if (::pipe(fds) != 0) break;
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::close(fds[0]);
        PlayInChild(settings, jobs[next], fds[1]);
      }
      ::close(fds[1]);
      if (pid < 0) {
        ::close(fds[0]);
        break;
      }
      running[pid] = {next++, fds[0]};
    }
    // Nothing could be started and there is no child to wait for: stop instead of looping forever.
    // The jobs left over are listed as missing.
    if (running.empty()) break;
    int status = 0;
    const pid_t done = ::waitpid(-1, &status, 0);
    auto it = running.find(done);
    if (it == running.end()) continue;
    LevelResult result;
    // A readable result counts whatever the exit code; the code is used only in the message for a
    // missing run.
    if (Deserialize(ReadAll(it->second.fd), result)) results[it->second.job] = std::move(result);
    // A child ended by a signal has no exit code and keeps -1.
    codes[it->second.job] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ::close(it->second.fd);
    running.erase(it);
  }

  PlayedRuns played;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (!results[i]) {
      played.missing += "level " + std::to_string(jobs[i].level) + " seed " + std::to_string(jobs[i].seed) +
               ": the run gave no result (its process ended with exit code " + std::to_string(codes[i]) +
               "; the level is left out of the report)\n";
      continue;
    }
    played.runs.push_back({jobs[i].level, jobs[i].seed, *results[i]});
  }
  return played;
}

// Returns 2 if the folder cannot be made, 1 if a file cannot be written or a run is missing, and 0
// otherwise.
int RunDifficultyReport(const ReportSettings& settings, std::FILE* out) {
  std::error_code failed;
  fs::create_directories(settings.outDir, failed);
  if (failed || !fs::is_directory(settings.outDir, failed)) {
    std::fprintf(stderr, "emberchef: --report %s: cannot make the folder (%s); pick a writable folder\n",
                 settings.outDir.string().c_str(), failed.message().c_str());
    return 2;
  }
  const auto started = std::chrono::steady_clock::now();
  const PlayedRuns played = PlayReportRuns(settings);
  const std::vector<ReportRun>& runs = played.runs;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (!played.missing.empty()) std::fputs(played.missing.c_str(), stderr);
  const std::vector<LevelSummary> levels = Summarize(runs);

  char subtitle[160];
  // The first number counts the runs that gave a result, so it can be below levels times seeds:
  // 248 runs for 5 x 50.
  std::snprintf(subtitle, sizeof subtitle, "%zu runs: %zu level(s) x %d seed(s), played in %.1f s", runs.size(),
                settings.levels.size(), settings.seeds, seconds);
  const std::pair<const char*, std::string> files[] = {{"levels.csv", LevelsCsv(levels)},
                                                       {"runs.csv", RunsCsv(runs)},
                                                       {"report.html", ReportHtml(levels, runs, subtitle)}};
  for (const auto& [name, text] : files) {
    // The first failure ends the report; files written before it stay.
    if (engine::Result<void> written = WriteFile(settings.outDir / name, text); !written) {
      std::fprintf(stderr, "emberchef: --report: %s\n", written.error().c_str());
      return 1;
    }
  }
  for (const LevelSummary& level : levels) {
    std::fprintf(out, "level %d [%s]: won %d of %d (%.1f%%; aim %.1f%% to %.1f%%)\n", level.level,
                 level.scene.c_str(), level.wins, level.runs, level.winPercent, level.aimLowPercent,
                 level.aimHighPercent);
  }
  std::fprintf(out, "emberchef --report: %s; %s\n", subtitle, (settings.outDir / "report.html").string().c_str());
  std::fflush(out);
  return played.missing.empty() ? 0 : 1;
}

}  // namespace emberchef
