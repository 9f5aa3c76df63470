/*
 * Runs a callback after a delay and types out a label's text with a sound for each step, both as
 * routines started on this component. SpeakThisTextMeshValue checks its references and hands them
 * to Reveal, which takes the full text, empties the label and refills it. The label itself holds
 * the progress: Reveal reads it back before appending the next unit, so the two converters have to
 * carry half a surrogate pair there and back unchanged.
 */
#include "utility/function_manager.h"

#include <string_view>
#include <utility>

#include "engine/audio/audio_source.h"
#include "engine/log.h"
#include "engine/ui/ui_label.h"

namespace com::bramblewick::utility {
namespace {

// Labels hold UTF-8; a reveal steps through UTF-16 units. Between the two halves of a
// surrogate pair the label holds a lone surrogate, written the way WTF-8 writes it (three
// bytes), so that appending the second half turns it back into the one character.
std::u16string ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t i = 0;
  // Checks the bounds first, so a sequence cut off at the end of the text fails here instead of
  // being read past its end.
  auto continuation = [&](std::size_t at) {
    return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
  };
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // These defaults stand for a byte that starts no valid sequence: it becomes U+FFFD and one
    // byte is skipped, so decoding picks up again at the next byte.
    char32_t code = 0xFFFD;
    std::size_t length = 1;
    if (byte < 0x80) {
      code = byte;
    } else if (byte >= 0xC2 && byte < 0xE0 && continuation(i + 1)) {
      code = (char32_t(byte & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F);
      length = 2;
    } else if (byte >= 0xE0 && byte < 0xF0 && continuation(i + 1) && continuation(i + 2)) {
      // Surrogate codes are let through on purpose, since Reveal stores lone halves in the label.
      // ED A0 BD gives 0xD83D; turning it into U+FFFD would break the pair before its second half
      // arrives.
      code = (char32_t(byte & 0x0F) << 12) | (char32_t(static_cast<unsigned char>(text[i + 1]) & 0x3F) << 6) |
             (static_cast<unsigned char>(text[i + 2]) & 0x3F);
      length = 3;
      if (code < 0x800) code = 0xFFFD;  // overlong
    } else if (byte >= 0xF0 && byte < 0xF5 && continuation(i + 1) && continuation(i + 2) && continuation(i + 3)) {
      code = (char32_t(byte & 0x07) << 18) | (char32_t(static_cast<unsigned char>(text[i + 1]) & 0x3F) << 12) |
             (char32_t(static_cast<unsigned char>(text[i + 2]) & 0x3F) << 6) |
             (static_cast<unsigned char>(text[i + 3]) & 0x3F);
      length = 4;
      if (code < 0x10000 || code > 0x10FFFF) code = 0xFFFD;
    }
    i += length;
    if (code >= 0x10000) {
      // For U+1F600 this leaves 0xF600: the upper ten bits, 0x3D, give 0xD83D and the lower ten,
      // 0x200, give 0xDE00.
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
  }
  return out;
}

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t unit = text[i];
    const bool high = unit >= 0xD800 && unit < 0xDC00;
    // Two halves that meet form their character again.
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      // The reverse of the split in ToUtf16: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 =
      // 0x1F600. The second half is then skipped, or it would be written twice.
      AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else {
      AppendUtf8(out, unit);  // a lone half stays a three-byte unit
    }
  }
  return out;
}

}  // namespace

void FunctionManager::ExecuteAfterSecond(float time, std::function<void()> action) {
  StartRoutine(DelayedAction(time, std::move(action)));
}

// The parameters are taken by value so that the routine owns them while it waits; a reference
// could outlive the caller's object.
engine::Routine FunctionManager::DelayedAction(float time, std::function<void()> action) {
  co_await engine::Seconds{time};
  if (action) action();
}

void FunctionManager::SpeakThisTextMeshValue(engine::Ref<engine::UiLabel> textLabel, float perWordDelay,
                                             engine::Ref<engine::AudioSource> audioSource,
                                             std::function<void()> action) {
  // Has to come before the routine starts, because Reveal uses the label before it makes any check
  // of its own.
  if (!textLabel || !audioSource) {
    engine::Log::Error(std::string("FunctionManager.SpeakThisTextMeshValue: no ") +
                       (!textLabel ? "text label" : "audio source") +
                       " given (or it was destroyed); nothing is revealed and the callback is not called");
    return;
  }
  StartRoutine(Reveal(std::move(textLabel), perWordDelay, std::move(audioSource), std::move(action)));
}

engine::Routine FunctionManager::Reveal(engine::Ref<engine::UiLabel> textLabel, float perWordDelay,
                                        engine::Ref<engine::AudioSource> audioSource,
                                        std::function<void()> action) {
  const std::u16string fullText = ToUtf16(textLabel->text());
  textLabel->SetText("");
  for (char16_t unit : fullText) {
    std::u16string shown = ToUtf16(textLabel->text());
    shown.push_back(unit);
    textLabel->SetText(ToUtf8(shown));
    audioSource->Play();
    co_await engine::Seconds{perWordDelay};
    // Comes on top of the pause above: "a b" with a delay of 0.1 s takes 0.1 + 0.3 + 0.1 = 0.5 s.
    if (unit == u' ') co_await engine::Seconds{2 * perWordDelay};
    // Whatever went with the scene is left alone.
    if (!textLabel || !audioSource) co_return;
  }
  if (action) action();
}

}  // namespace com::bramblewick::utility
