/*
 * Runs and checks a list of method calls, and loads, copies and prints it as a field. Each call
 * looks up its receiver anew, so one that fails is logged by its index and the rest still run. The
 * field functions leave reading and copying of the elements to the vector codec.
 */
#include "engine/ui/listener_list.h"

#include "engine/log.h"

namespace engine {

void ListenerList::Invoke(std::string_view owner) const {
  // Index loop: a listener may add to this list; the new calls run too, in order.
  for (std::size_t i = 0; i < calls_.size(); ++i) {
    if (Result<void> called = calls_[i].Invoke(); !called) ReportMissingReceiver(owner, i, called.error());
  }
}

void ListenerList::CheckReceivers(std::string_view owner) const {
  for (std::size_t i = 0; i < calls_.size(); ++i) {
    // Finds the receiver without calling it, so a check does not run the method.
    if (Result<Component*> receiver = calls_[i].FindReceiver(); !receiver) {
      ReportMissingReceiver(owner, i, receiver.error());
    }
  }
}

void ListenerList::ReportMissingReceiver(std::string_view owner, std::size_t index, const std::string& reason) const {
  Log::Error(std::string(owner) + "[" + std::to_string(index) + "] cannot call method \"" + calls_[index].method +
             "\": " + reason);
}

Result<void> FieldCodec<ListenerList>::Read(ListenerList& out, const FieldReader& value, LoadContext& context) {
  std::vector<MethodCall> calls;
  if (Result<void> read = FieldCodec<std::vector<MethodCall>>::Read(calls, value, context); !read) return read;
  // Reached only once the whole list has been read, so a bad entry leaves the old calls in place.
  out = ListenerList();
  for (MethodCall& call : calls) out.Add(std::move(call));
  return {};
}

void FieldCodec<ListenerList>::Copy(const ListenerList& from, ListenerList& to, const RefRemap& remap) {
  std::vector<MethodCall> calls;
  FieldCodec<std::vector<MethodCall>>::Copy(from.calls(), calls, remap);
  // Add appends, so without this the calls already in `to` would stay.
  to = ListenerList();
  for (MethodCall& call : calls) to.Add(std::move(call));
}

std::string FieldCodec<ListenerList>::Text(const ListenerList& value) {
  std::string out = "[";
  for (std::size_t i = 0; i < value.calls().size(); ++i) out += (i ? ", " : "") + QuotedText(value.calls()[i].method);
  return out + "]";
}

}  // namespace engine
