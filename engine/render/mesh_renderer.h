#pragma once

#include <memory>

#include "engine/animation/color_target.h"
#include "engine/component.h"
#include "engine/math.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/texture.h"
#include "engine/type_registry.h"

namespace engine {

// Draws a mesh at its node's pose with a material.
//
// Fields: "mesh" (a built-in mesh name such as "box"), "color", "texture" (asset name),
// "transparent", "castShadow" (default true). Colour, texture and transparency make the
// material the renderer starts with.
class MeshRenderer : public Component, public ColorTarget {
 public:
  const std::shared_ptr<const Mesh>& mesh() const { return mesh_; }
  void SetMesh(std::shared_ptr<const Mesh> mesh) { mesh_ = std::move(mesh); }
  bool castShadow() const { return castShadow_; }
  void SetCastShadow(bool cast) { castShadow_ = cast; }

  // The material as the data describes it, one object shared by every renderer of the world
  // with the same colour, texture and transparency. Read only: a change goes to material().
  const Material& sharedMaterial() const;
  // This renderer's own material: a copy of the shared one made on first use, so a change
  // here never reaches another renderer.
  Material& material();
  bool hasOwnMaterial() const { return own_ != nullptr; }
  // What draws: the own material once there is one, the shared one until then.
  const Material& renderedMaterial() const { return own_ ? *own_ : sharedMaterial(); }

  // The drawn colour; setting it makes the own material, so it never reaches another renderer.
  Color color() const { return renderedMaterial().color(); }
  void SetColor(Color color) { material().SetColor(color); }
  // Colour animation tracks drive the same colour.
  Color animatedColor() const override { return color(); }
  void SetAnimatedColor(Color color) override { SetColor(color); }

  // Its texture on a surface, opaque or blending as the data says.
  void NoteAssetUses(AssetCache& assets) const override;

  static void Describe(TypeBuilder<MeshRenderer>& t);

 private:
  std::shared_ptr<const Mesh> mesh_;
  Color color_ = Color::White();
  std::shared_ptr<const Texture> texture_;
  bool transparent_ = false;
  bool castShadow_ = true;

  mutable std::shared_ptr<const Material> shared_;
  std::unique_ptr<Material> own_;
};

}  // namespace engine
