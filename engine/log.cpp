/*
 * Sends log lines to stderr and to the innermost open capture. Write is where the lines of all
 * levels pass, and it shares one mutex with the capture's methods in this file. That mutex is not
 * recursive, so code holding it must not log or call another method that locks.
 */
#include "engine/log.h"

#include <cstdio>
#include <mutex>

namespace engine {
namespace {
LogCapture* gCapture = nullptr;
LogLevel gStderrLevel = LogLevel::Info;

// Guards the stderr write, the capture and its lines. Never destroyed: a line written by an exit
// handler still finds it.
std::mutex& LogMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

const char* Prefix(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "";
    case LogLevel::Warning: return "warning: ";
    case LogLevel::Error: return "error: ";
  }
  return "";
}
}  // namespace

void Log::Write(LogLevel level, std::string_view text) {
  std::lock_guard lock(LogMutex());
  // Relies on LogLevel being declared from least to most severe. The capture below gets the line
  // whatever the level, and without the prefix.
  if (level >= gStderrLevel) {
    // The length is passed along because a string_view need not end in a null character.
    std::fprintf(stderr, "%s%.*s\n", Prefix(level), static_cast<int>(text.size()), text.data());
  }
  if (gCapture != nullptr) gCapture->lines_.push_back({level, std::string(text)});
}

void Log::Info(std::string_view text) { Write(LogLevel::Info, text); }
void Log::Warning(std::string_view text) { Write(LogLevel::Warning, text); }
void Log::Error(std::string_view text) { Write(LogLevel::Error, text); }
void Log::SetStderrLevel(LogLevel level) {
  std::lock_guard lock(LogMutex());
  gStderrLevel = level;
}

LogCapture::LogCapture() {
  std::lock_guard lock(LogMutex());
  // Captures nest like a stack: the newest gets the lines and its destructor brings back the one
  // before, so they must be destroyed in reverse order.
  previous_ = gCapture;
  gCapture = this;
}
LogCapture::~LogCapture() {
  std::lock_guard lock(LogMutex());
  gCapture = previous_;
}

void LogCapture::Clear() {
  std::lock_guard lock(LogMutex());
  lines_.clear();
}

std::vector<LogLine> LogCapture::Snapshot() const {
  std::lock_guard lock(LogMutex());
  return lines_;
}

bool LogCapture::Contains(std::string_view text) const {
  std::lock_guard lock(LogMutex());
  for (const LogLine& line : lines_) {
    if (line.text.find(text) != std::string::npos) return true;
  }
  return false;
}

bool LogCapture::Contains(LogLevel level, std::string_view text) const {
  std::lock_guard lock(LogMutex());
  for (const LogLine& line : lines_) {
    if (line.level == level && line.text.find(text) != std::string::npos) return true;
  }
  return false;
}

int LogCapture::Count(std::string_view text) const {
  std::lock_guard lock(LogMutex());
  int count = 0;
  for (const LogLine& line : lines_) {
    // Counts lines equal to the whole text, where Contains accepts a part of a line.
    if (line.text == text) ++count;
  }
  return count;
}

}  // namespace engine
