#pragma once

#include <string>

#include "engine/type_registry.h"

namespace clients {

// A text field of scene data that holds a credential (a game key, a secret): read like any
// text, but the field reader and every other field listing show it as "[redacted]".
struct SecretText {
  std::string value;
};

}  // namespace clients

template <>
struct engine::FieldCodec<clients::SecretText> {
  static std::string TypeName() { return "text (kept secret)"; }
  static Result<void> Read(clients::SecretText& out, const FieldReader& value, LoadContext& context) {
    return FieldCodec<std::string>::Read(out.value, value, context);
  }
  static void Copy(const clients::SecretText& from, clients::SecretText& to, const RefRemap&) { to = from; }
  static std::string Text(const clients::SecretText& value) { return value.value.empty() ? "\"\"" : "\"[redacted]\""; }
};
