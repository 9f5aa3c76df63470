#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/type_registry.h"
#include "engine/ui/method_call.h"

namespace engine {

// Calls to methods of components that a component makes when something happens ("logged in",
// "shared"), wired in scene data the way a button's clicks are. An empty list does nothing.
class ListenerList {
 public:
  const std::vector<MethodCall>& calls() const { return calls_; }
  void Add(MethodCall call) { calls_.push_back(std::move(call)); }
  bool empty() const { return calls_.empty(); }

  // Makes every call in order; a call whose receiver is gone is skipped with an error naming
  // `owner` (the component and field, "FacebookManager.OnFacebookShare").
  void Invoke(std::string_view owner) const;
  // Logs an error for each call that has no receiver now, so a misspelt method shows at load.
  void CheckReceivers(std::string_view owner) const;

 private:
  void ReportMissingReceiver(std::string_view owner, std::size_t index, const std::string& reason) const;

  std::vector<MethodCall> calls_;
};

// Written as a list of method calls [{"target": reference, "method": "Name"}, ...].
template <>
struct FieldCodec<ListenerList> {
  static std::string TypeName() { return FieldCodec<std::vector<MethodCall>>::TypeName(); }
  static Result<void> Read(ListenerList& out, const FieldReader& value, LoadContext& context);
  static void Copy(const ListenerList& from, ListenerList& to, const RefRemap& remap);
  static std::string Text(const ListenerList& value);
};

}  // namespace engine
