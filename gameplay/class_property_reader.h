#pragma once

#include <span>
#include <string_view>

#include "engine/component.h"
#include "framework/gameplay_data.h"

// How the property reader sees a class: its public fields in declaration order.
struct ClassDescription;

struct FieldDescription {
  std::string_view name;
  // The declared type as written in the class, e.g. "int", "bool", "GameplayData".
  std::string_view typeName;
  // Set for composite fields (classes and structures other than numbers, bool, character,
  // text and date-time): the field type's description and the field's value inside an owner.
  const ClassDescription* composite = nullptr;
  const void* (*value)(const void* owner) = nullptr;
};

struct ClassDescription {
  std::string_view name;
  std::span<const FieldDescription> fields;
};

// The progress record: numbers and bools only.
const ClassDescription& GameplayDataDescription();

// A debugging aid: walks the public fields of a record and reports, in the error log, every
// field whose declared type is GameplayData, descending into composite fields.
class ClassPropertyReader : public engine::Component {
 protected:
  void OnStart() override;

 private:
  friend class ClassPropertyReaderTest;
  static void ReadProperty(const void* object, const ClassDescription& type);
};
