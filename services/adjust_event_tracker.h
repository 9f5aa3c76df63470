#pragma once

#include <string>

#include "engine/type_registry.h"

// One pre-configured attribution event of AdjustSDKManager's table: the identifier it is
// found by and its event token for each platform. The game runs on the Android tokens; the
// iOS ones are carried along only.
struct AdjustEventTracker {
  std::string uniqueIdentifier;
  std::string eventTokenForAndroid = "{EventToken = Android}";
  std::string eventTokenForIOS = "{EventToken = iOS}";
};

// Written as {"uniqueIdentifier": "...", "eventTokenForAndroid": "...", "eventTokenForIOS":
// "..."}; a member left out keeps its default.
template <>
struct engine::FieldCodec<AdjustEventTracker> {
  static std::string TypeName() { return "a pre-configured event {\"uniqueIdentifier\", \"eventTokenForAndroid\", \"eventTokenForIOS\"}"; }
  static Result<void> Read(AdjustEventTracker& out, const FieldReader& value, LoadContext& context);
  static void Copy(const AdjustEventTracker& from, AdjustEventTracker& to, const RefRemap&) { to = from; }
  static std::string Text(const AdjustEventTracker& value) { return QuotedText(value.uniqueIdentifier); }
};
