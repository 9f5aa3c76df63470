// Readying what a scene will draw before it shows: uploads, and the driver's work on its first
// draw of each program in each pass state (a software renderer compiles a variant of the
// shaders for each combination of state and texture kind then, which costs more than a frame).

#include "engine/platform/gl/gl_functions.h"

#include <algorithm>
#include <chrono>
#include <iterator>

#include "engine/asset_cache.h"
#include "engine/platform/gl/draw_passes.h"
#include "engine/platform/gl/gl_program.h"
#include "engine/platform/gl/gl_renderer.h"
#include "engine/platform/gl/gl_resources.h"
#include "engine/platform/gl/quad_batch.h"
#include "engine/render/mesh.h"
#include "engine/render/texture.h"

namespace engine {
namespace {

// A frame's share of the readying (mesh uploads); a draw that may make the driver compile
// (tens of milliseconds on a software renderer) runs alone in its frame.
constexpr double PREPARE_BUDGET_MS = 3.0;
// The throw-away draws' viewport; the scissor keeps them to its corner pixel.
constexpr int PREPARE_TARGET_SIZE = 8;

// An orthographic view that fits a box into the clip volume.
Mat4 FitInView(const Bounds& box) {
  const Vec3 c = box.center();
  const Vec3 size = box.size();
  const float extent = std::max({size.x, size.y, size.z, 1e-3f});
  const float s = 1.8f / extent;
  Mat4 m;
  m.At(0, 0) = s;
  m.At(1, 1) = s;
  m.At(2, 2) = -s;
  m.At(0, 3) = -c.x * s;
  m.At(1, 3) = -c.y * s;
  m.At(2, 3) = c.z * s;
  return m;
}

}  // namespace

bool GlRenderer::HasUploaded(const Mesh& mesh) const { return resources_->Holds(mesh); }
bool GlRenderer::HasUploaded(const Texture& texture) const { return resources_->Holds(texture); }

unsigned GlRenderer::ReadiedUses(const Texture& texture) const {
  using Kind = PrepareStep::Kind;
  unsigned uses = 0;
  for (const auto& [queued, kind] : textureDrawsQueued_) {
    if (queued != &texture) continue;
    uses |= kind == Kind::LitOpaque        ? TEXTURE_ON_SURFACE
            : kind == Kind::LitTransparent ? TEXTURE_ON_TRANSPARENT_SURFACE
                                           : TEXTURE_AS_PICTURE;
  }
  return uses;
}

std::vector<std::uint32_t> GlRenderer::programs() const {
  return {litTextured_.program->id(), litPlain_.program->id(), quads_->programId()};
}

bool GlRenderer::Queued(const Mesh* mesh, const Texture* texture) const {
  return std::any_of(prepareSteps_.begin() + static_cast<std::ptrdiff_t>(nextPrepareStep_), prepareSteps_.end(),
                     [&](const PrepareStep& step) {
                       return (mesh != nullptr && step.mesh.get() == mesh) ||
                              (texture != nullptr && step.texture.get() == texture &&
                               step.kind == PrepareStep::Kind::UploadTexture);
                     });
}

void GlRenderer::Prepare(const AssetCache& assets) {
  using Kind = PrepareStep::Kind;
  for (const std::shared_ptr<const Mesh>& mesh : assets.All<Mesh>()) {
    std::vector<std::shared_ptr<const Mesh>> forms{mesh};
    for (const MeshDetail& detail : mesh->coarser) forms.push_back(detail.mesh);
    for (std::shared_ptr<const Mesh>& form : forms) {
      if (!form || resources_->Holds(*form) || Queued(form.get(), nullptr)) continue;
      prepareSteps_.push_back({Kind::UploadMesh, std::move(form), nullptr});
    }
  }
  if (!fixedStepsQueued_) {
    // The passes that do not depend on the scene's assets, once per renderer, after
    // the meshes (a lit draw needs one).
    fixedStepsQueued_ = true;
    for (Kind kind : {Kind::LitOpaque, Kind::LitTransparent, Kind::BlobShadows, Kind::ParticlesConfetti,
                      Kind::ParticlesSteam, Kind::ParticlesGlow, Kind::UiImage, Kind::UiText}) {
      prepareSteps_.push_back({kind, nullptr, nullptr});
    }
  }
  for (const std::shared_ptr<const Texture>& texture : assets.All<Texture>()) {
    if (!texture) continue;
    // Each way of drawing it is its own kind of draw to the driver; only those the files
    // name are readied. A texture they do not name (one loaded in code) may show anywhere.
    unsigned uses = assets.UsesOf(texture.get());
    if (uses == 0) uses = TEXTURE_ON_SURFACE | TEXTURE_ON_TRANSPARENT_SURFACE | TEXTURE_AS_PICTURE;
    const std::pair<unsigned, Kind> draws[] = {{TEXTURE_ON_SURFACE, Kind::LitOpaque},
                                               {TEXTURE_ON_TRANSPARENT_SURFACE, Kind::LitTransparent},
                                               {TEXTURE_AS_PICTURE, Kind::UiImage}};
    for (const auto& [use, kind] : draws) {
      if ((uses & use) == 0 || !textureDrawsQueued_.emplace(texture.get(), kind).second) continue;
      if (!resources_->Holds(*texture) && !Queued(nullptr, texture.get())) {
        prepareSteps_.push_back({Kind::UploadTexture, nullptr, texture});
      }
      prepareSteps_.push_back({kind, nullptr, texture});
    }
  }
}

void GlRenderer::RunPrepareSteps() {
  // Into one pixel of the frame's own back buffer, which the frame then clears: the driver
  // readies its work for the framebuffer's formats too, and a target of other formats (an
  // offscreen one of GL_RGBA8) would leave the frame's own work undone.
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, 1, 1);
  glViewport(0, 0, PREPARE_TARGET_SIZE, PREPARE_TARGET_SIZE);
  const auto start = std::chrono::steady_clock::now();
  // Mesh uploads share a frame; a step that may compile has it to itself.
  bool mayHaveCompiled = false;
  do {
    const PrepareStep& step = prepareSteps_[nextPrepareStep_++];
    mayHaveCompiled = MayCompile(step.kind);
    RunPrepareStep(step);
  } while (!mayHaveCompiled && nextPrepareStep_ < prepareSteps_.size() &&
           !MayCompile(prepareSteps_[nextPrepareStep_].kind) &&
           std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() <
               PREPARE_BUDGET_MS);
  glDisable(GL_SCISSOR_TEST);
  if (nextPrepareStep_ < prepareSteps_.size()) return;
  // Done: nothing of the readying is kept.
  std::vector<PrepareStep>().swap(prepareSteps_);
  nextPrepareStep_ = 0;
  preparedMesh_.reset();
}

void GlRenderer::RunPrepareStep(const PrepareStep& step) {
  using Kind = PrepareStep::Kind;
  const GLuint texture = step.texture ? resources_->TextureFor(step.texture) : 0;
  switch (step.kind) {
    case Kind::UploadMesh: {
      draw_passes::Opaque();
      const GpuMesh& mesh = resources_->MeshFor(step.mesh);
      if (!preparedMesh_ && mesh.indexCount > 0) preparedMesh_ = step.mesh;
      DrawPrepared(mesh, 0, 1.0f);
      break;
    }
    case Kind::UploadTexture:
      break;
    case Kind::LitOpaque:
    case Kind::LitTransparent: {
      // Any mesh will do: every mesh has the same vertex layout. The quads' unit square is
      // not a mesh, so the first mesh the cache holds is drawn, or none when it holds none.
      if (!preparedMesh_) break;
      draw_passes::Opaque();
      if (step.kind == Kind::LitTransparent) {
        draw_passes::Blended();
        draw_passes::Transparent();
      }
      DrawPrepared(resources_->MeshFor(preparedMesh_), texture, step.kind == Kind::LitTransparent ? 0.5f : 1.0f);
      break;
    }
    case Kind::BlobShadows:
      draw_passes::Opaque();
      draw_passes::Blended();
      draw_passes::BeginShadows();
      FillWithQuad(blobTexture_, false);
      draw_passes::EndShadows();
      break;
    case Kind::ParticlesConfetti:
    case Kind::ParticlesSteam:
    case Kind::ParticlesGlow:
      draw_passes::Opaque();
      draw_passes::Blended();
      draw_passes::Particles(step.kind == Kind::ParticlesGlow);
      FillWithQuad(step.kind == Kind::ParticlesConfetti ? whiteTexture_ : glowTexture_, false);
      break;
    case Kind::UiImage:
      draw_passes::Ui();
      FillWithQuad(texture != 0 ? texture : whiteTexture_, false);
      break;
    case Kind::UiText:
      draw_passes::Ui();
      if (fontTexture_ != 0) FillWithQuad(fontTexture_, true);
      break;
  }
  // The frame sets what it needs; these are what it takes for granted.
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void GlRenderer::DrawPrepared(const GpuMesh& mesh, GLuint texture, float alpha) {
  if (mesh.indexCount == 0) return;
  const LitProgram& lit = texture != 0 ? litTextured_ : litPlain_;
  lit.program->Use();
  glUniformMatrix4fv(lit.uniforms.viewProjection, 1, GL_FALSE, FitInView(mesh.bounds).m);
  MeshInstance instance{};
  const Mat4 identity;
  std::copy(std::begin(identity.m), std::end(identity.m), instance.model);
  instance.normalMatrix[0] = instance.normalMatrix[4] = instance.normalMatrix[8] = 1.0f;
  std::fill(std::begin(instance.color), std::end(instance.color), 1.0f);
  instance.color[3] = alpha;
  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffers_[0]);
  glBufferData(GL_ARRAY_BUFFER, sizeof instance, &instance, GL_STREAM_DRAW);
  if (texture != 0) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
  }
  glFrontFace(GL_CW);
  glBindVertexArray(mesh.vertexArray);
  PointAtMeshInstances(0);
  glDrawElementsInstanced(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_INT, nullptr, 1);
  glBindVertexArray(0);
}

void GlRenderer::FillWithQuad(GLuint texture, bool coverage) {
  quads_->Begin(Mat4{});
  quads_->SetTexture(texture, coverage);
  quads_->Add({-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {0, 0}, {1, 1}, {1, 1, 1, 0.5f});
  quads_->Flush();
}

}  // namespace engine
