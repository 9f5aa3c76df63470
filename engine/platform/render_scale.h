#pragma once

namespace engine {

// How many drawing-buffer pixels a canvas gets per CSS pixel, chosen frame by frame to hold
// the display's frame rate: fewer when frames run long, more again once there has long been
// room, between one per CSS pixel (text stays as sharp as on a plain screen) and the device's
// pixel ratio.
//
// The display's interval is the shortest frame interval seen lately (a frame that keeps up
// lasts one refresh). A frame is late when it lasts over 1.5 refreshes (it missed one). When
// LATE_TO_LOWER of the last WINDOW frames were late, the ratio drops one step, and it waits
// WINDOW frames before judging again. It rises one step after `raiseAfter` frames in a row
// with none late; each drop doubles that wait (up to MAX_RAISE_WAIT frames), so a ratio that
// was too much is not tried again at once.
class RenderScale {
 public:
  static constexpr int WINDOW = 30;
  static constexpr int LATE_TO_LOWER = 4;
  static constexpr int FIRST_RAISE_WAIT = 240;
  static constexpr int MAX_RAISE_WAIT = 3840;
  static constexpr float STEP = 0.8f;  // a drop keeps 64% of the pixels

  explicit RenderScale(float deviceRatio);

  // The device's pixel ratio (it changes when the page moves to another screen or zooms);
  // the ratio is clamped to it at once.
  void SetDeviceRatio(float deviceRatio);
  // One frame's interval in milliseconds; true when the ratio changed.
  bool AddFrame(double intervalMs);
  // A pause or a hidden page: the next interval is no frame's.
  void Forget();

  float ratio() const { return ratio_; }
  double displayIntervalMs() const { return displayMs_; }

 private:
  bool Change(float ratio);

  float deviceRatio_ = 1;
  float ratio_ = 1;
  double displayMs_ = 0;  // 0: not seen yet
  double recentShortestMs_ = 0;
  int framesSinceShortest_ = 0;
  bool late_[WINDOW] = {};
  int lateCount_ = 0;
  int at_ = 0;
  int judged_ = 0;  // frames in the window since the last change
  int onTime_ = 0;  // frames in a row that were not late
  int raiseWait_ = FIRST_RAISE_WAIT;
};

}  // namespace engine
