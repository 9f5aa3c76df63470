/*
 * Registers the engine's component classes with the type registry, each under a name given as
 * text.
 */
#include "engine/engine_types.h"

#include "engine/animation/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/camera.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/capsule_collider.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/sphere_collider.h"
#include "engine/render/light.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_effect.h"
#include "engine/type_registry.h"
#include "engine/ui/ui_button.h"
#include "engine/ui/ui_canvas.h"
#include "engine/ui/ui_image.h"
#include "engine/ui/ui_label.h"
#include "engine/ui/ui_rect.h"

namespace engine {

void RegisterEngineTypes() {
  // A function's static is initialized once, even with several threads calling, so later calls
  // skip the lambda. The variable exists only for that effect.
  static const bool registered [[maybe_unused]] = [] {
    // The name is separate from the class, so renaming the class alone leaves the registered name
    // as it was. A new engine component needs a line of its own in this list.
    TypeRegistry::Register<Animator>("Animator");
    TypeRegistry::Register<AudioSource>("AudioSource");
    TypeRegistry::Register<Camera>("Camera");
    TypeRegistry::Register<BoxCollider>("BoxCollider");
    TypeRegistry::Register<CapsuleCollider>("CapsuleCollider");
    TypeRegistry::Register<RigidBody>("RigidBody");
    TypeRegistry::Register<SphereCollider>("SphereCollider");
    TypeRegistry::Register<Light>("Light");
    TypeRegistry::Register<MeshRenderer>("MeshRenderer");
    TypeRegistry::Register<ParticleEffect>("ParticleEffect");
    TypeRegistry::Register<UiButton>("UiButton");
    TypeRegistry::Register<UiCanvas>("UiCanvas");
    TypeRegistry::Register<UiImage>("UiImage");
    TypeRegistry::Register<UiLabel>("UiLabel");
    TypeRegistry::Register<UiRect>("UiRect");
    return true;
  }();
}

}  // namespace engine
