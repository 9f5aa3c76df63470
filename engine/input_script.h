#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"
#include "engine/result.h"

namespace engine {

class Input;

// A scripted pointer for runs without a person: presses, releases and moves at given frames.
//
// A script is text, one event a line: the frame it comes before (frames count from 1, the
// first frame of the run), the kind, and the position in pixels of the portrait reference
// screen, 1080 x 1920, origin at the bottom left and y upward (the engine's screen space),
// scaled to the real screen:
//
//   # tap the middle of the screen, then hold low on the left for half a second
//   30 press 540 960
//   32 release 540 960
//   60 press 200 400
//   90 release 200 400
//
// Blank lines and lines starting with "#" are skipped. Events of one frame keep their order.
class InputScript {
 public:
  static constexpr Vec2 REFERENCE_SIZE{1080, 1920};

  enum class Kind { Press, Release, Move };
  struct Event {
    int frame;
    Kind kind;
    Vec2 position;  // reference pixels
  };

  // Fails, naming the file, the line and what was expected, when the text is not a script.
  static Result<InputScript> Read(const std::filesystem::path& file);
  static Result<InputScript> Parse(std::string_view text, std::string_view sourceName);

  // Reports the events of `frame` to the input, their positions scaled to the screen.
  void Report(int frame, Input& input, Vec2 screenSize) const;

  const std::vector<Event>& events() const { return events_; }
  // The frame of the last event; 0 for an empty script.
  int lastFrame() const { return events_.empty() ? 0 : events_.back().frame; }

 private:
  std::vector<Event> events_;  // by frame
};

}  // namespace engine
