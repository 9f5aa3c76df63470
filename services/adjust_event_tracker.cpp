/*
 * Reads one event entry of scene data into an AdjustEventTracker, turning down a non-object or an
 * unknown member name before it reads a value.
 */
#include "services/adjust_event_tracker.h"

#include <algorithm>
#include <iterator>
#include <optional>

engine::Result<void> engine::FieldCodec<AdjustEventTracker>::Read(AdjustEventTracker& out, const FieldReader& value,
                                                                  LoadContext& context) {
  const char* members[] = {"uniqueIdentifier", "eventTokenForAndroid", "eventTokenForIOS"};
  if (!value.IsObject()) {
    return Error{"expected " + TypeName() + ", got " + value.Kind()};
  }
  for (const std::string& name : value.MemberNames()) {
    if (std::find(std::begin(members), std::end(members), name) == std::end(members)) {
      return Error{"unknown member \"" + name + "\" (expected \"uniqueIdentifier\", \"eventTokenForAndroid\" or " +
                   "\"eventTokenForIOS\")"};
    }
  }
  // Filled apart from out, so a member that fails to read leaves out untouched. Being new, it also
  // supplies the defaults for members left out.
  AdjustEventTracker result;
  // In the same order as members: index i pairs a name with its field, so a new member needs a
  // place in both arrays and a higher loop bound.
  std::string* targets[] = {&result.uniqueIdentifier, &result.eventTokenForAndroid, &result.eventTokenForIOS};
  for (int i = 0; i < 3; ++i) {
    std::optional<FieldReader> member = value.Member(members[i]);
    if (!member) continue;
    if (Result<void> read = FieldCodec<std::string>::Read(*targets[i], *member, context); !read) {
      return Error{std::string(members[i]) + ": " + read.error()};
    }
  }
  out = std::move(result);
  return {};
}
