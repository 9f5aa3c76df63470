/*
 * Walks a table of field descriptions over a record and logs an error for each field declared as
 * GameplayData. At start it runs on a default record whose table holds only int, float and bool
 * fields.
 */
#include "gameplay/class_property_reader.h"

#include "engine/log.h"
#include "engine/type_registry.h"

namespace {

constexpr std::string_view GAMEPLAY_DATA = "GameplayData";

constexpr FieldDescription GAMEPLAY_DATA_FIELDS[] = {
    {"gameScore", "int"},
    {"currentLevelNumber", "int"},
    {"gameStartTime", "float"},
    {"gameEndTime", "float"},
    {"totalLevelCompletedTime", "float"},
    {"isGameoverSuccess", "bool"},
};

constexpr ClassDescription GAMEPLAY_DATA_DESCRIPTION{GAMEPLAY_DATA, GAMEPLAY_DATA_FIELDS};

}  // namespace

const ClassDescription& GameplayDataDescription() { return GAMEPLAY_DATA_DESCRIPTION; }

void ClassPropertyReader::OnStart() {
  const GameplayData record{};
  ReadProperty(&record, GameplayDataDescription());
}

// Recurses depth first. A field without a description or a value function is a leaf, so the
// recursion ends there; nested values must not lead back to their owner.
void ClassPropertyReader::ReadProperty(const void* object, const ClassDescription& type) {
  for (const FieldDescription& field : type.fields) {
    if (field.typeName == GAMEPLAY_DATA) engine::Log::Error("GameplayData Detected");
    if (field.composite == nullptr || field.value == nullptr) continue;
    // An empty composite value has nothing to walk.
    if (const void* value = field.value(object)) ReadProperty(value, *field.composite);
  }
}
