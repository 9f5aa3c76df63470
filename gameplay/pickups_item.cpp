#include "gameplay/pickups_item.h"

void PickupsItem::Describe(engine::TypeBuilder<PickupsItem>& t) {
  t.Field<&PickupsItem::pickupsType>("pickupsType")
      .Field<&PickupsItem::ckickenClip>("ckickenClip")
      .Field<&PickupsItem::steakClip>("steakClip")
      .Field<&PickupsItem::popcornClip>("popcornClip");
}

void PickupsItem::OnCreate() { MoxBehaviour::OnCreate(); }
void PickupsItem::Initialize(std::int32_t) {}
void PickupsItem::OnFlameTouch() {}
void PickupsItem::PlaceOnGround() {}

ENGINE_REGISTER_COMPONENT(PickupsItem);
