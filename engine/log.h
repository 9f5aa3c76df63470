#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
  LogLevel level;
  std::string text;
};

// The engine log: every line goes to stderr, and to the capture while one is open. Any thread
// may log: one lock is held around each line's write, so lines never interleave.
namespace Log {
void Info(std::string_view text);
void Warning(std::string_view text);
void Error(std::string_view text);
void Write(LogLevel level, std::string_view text);
// Lines below this level are not written to stderr (they still reach a capture).
void SetStderrLevel(LogLevel level);
}  // namespace Log

// Collects every log line written while it lives; tests read what the system said. Contains,
// Count and Clear may run while other threads log; lines() is for when they have stopped.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<LogLine>& lines() const { return lines_; }
  // The lines so far, copied under the log's lock (while other threads may still log).
  std::vector<LogLine> Snapshot() const;
  bool Contains(std::string_view text) const;
  bool Contains(LogLevel level, std::string_view text) const;
  int Count(std::string_view text) const;
  void Clear();

 private:
  friend void Log::Write(LogLevel, std::string_view);
  std::vector<LogLine> lines_;
  LogCapture* previous_;
};

}  // namespace engine
