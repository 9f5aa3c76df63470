#pragma once

#include <string_view>

// The icon an editor shows beside scene objects that carry a framework component. Nothing
// reads it at run time.
class IHierarchyIcon {
 public:
  virtual ~IHierarchyIcon() = default;
  virtual std::string_view EditorIconPath() const = 0;
};
