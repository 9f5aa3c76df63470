/*
 * Draws a World with OpenGL: opaque meshes, blob shadows, transparent meshes, particles and then
 * the UI. Gather sorts the scene's components into lists of pointers, good for the current frame
 * only. For the opaque and then the transparent list, SelectVisible culls into visible_, a Batch
 * method groups that into batches_, and DrawMeshes uploads the instances and draws them. Both
 * passes reuse these buffers, so one must be drawn before the next is selected. Shadows, particles
 * and UI go through the shared QuadBatch, which has to be flushed before the GL state under its
 * quads changes.
 */
#include "engine/platform/gl/gl_renderer.h"

#include "engine/platform/gl/gl_functions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <limits>

#include "engine/camera.h"
#include "engine/log.h"
#include "engine/platform/gl/draw_passes.h"
#include "engine/platform/gl/gl_program.h"
#include "engine/platform/gl/gl_resources.h"
#include "engine/platform/gl/quad_batch.h"
#include "engine/platform/gl/shaders.h"
#include "engine/render/blob_shadow.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_effect.h"
#include "engine/ui/ui_image.h"
#include "engine/ui/ui_label.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/ui_system.h"

namespace engine {
namespace {

// Frames between sweeps of GPU copies that nothing holds any more.
constexpr std::int64_t COLLECT_EVERY_FRAMES = 600;
// A limit for the renderer's whole life, not per frame: an error that repeats in each frame would
// flood the log.
constexpr int LOGGED_GL_ERRORS = 3;

// Without a light in the scene: a sun high in front, over the right shoulder.
constexpr Vec3 DEFAULT_TO_LIGHT{-0.3f, 0.85f, -0.45f};
// Used together with DEFAULT_TO_LIGHT and a white light when Gather found no active Light.
constexpr Color DEFAULT_AMBIENT{0.45f, 0.45f, 0.5f, 1.0f};

// Row r, column c lies at m[c * 3 + r], so row 0, column 2 is m[6].
struct Mat3 {
  float m[9];  // column-major
};

// The matrix that carries normals: the inverse transpose of the rotation-scale part.
Mat3 NormalMatrix(const Mat4& model, float& determinant) {
  const float a = model.At(0, 0), b = model.At(0, 1), c = model.At(0, 2);
  const float d = model.At(1, 0), e = model.At(1, 1), f = model.At(1, 2);
  const float g = model.At(2, 0), h = model.At(2, 1), i = model.At(2, 2);
  // The signs of the cofactors are already worked in: co01 is f * g - d * i, the negated minor.
  const float co00 = e * i - f * h, co01 = f * g - d * i, co02 = d * h - e * g;
  const float co10 = c * h - b * i, co11 = a * i - c * g, co12 = b * g - a * h;
  const float co20 = b * f - c * e, co21 = c * d - a * f, co22 = a * e - b * d;
  determinant = a * co00 + b * co01 + c * co02;
  // A model flattened to nothing along an axis has no inverse; it gets a zero matrix rather than
  // infinities. For a scale of (2, 1, 1) the determinant is 2 and the diagonal becomes (0.5, 1,
  // 1), which keeps normals perpendicular to the stretched surface.
  const float inv = std::fabs(determinant) > 1e-12f ? 1.0f / determinant : 0.0f;
  // inverse = adjugate / det = cofactors transposed / det; its transpose is the cofactors / det.
  Mat3 out;
  const float rows[3][3] = {{co00, co01, co02}, {co10, co11, co12}, {co20, co21, co22}};
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) out.m[column * 3 + row] = rows[row][column] * inv;
  }
  return out;
}

// Screen pixels (origin bottom left, y up) to clip space.
Mat4 PixelProjection(float width, float height) {
  Mat4 m;
  // At a width of 800, x = 0 lands on -1, x = 400 on 0 and x = 800 on 1. The caller must pass
  // sizes above zero; Render returns early otherwise.
  m.At(0, 0) = 2.0f / width;
  m.At(1, 1) = 2.0f / height;
  m.At(0, 3) = -1.0f;
  m.At(1, 3) = -1.0f;
  return m;
}

// Whether a world box may show in the view: false only when it lies wholly outside one side of
// the clip volume (the planes come straight from the view-projection matrix).
bool MayBeVisible(const Bounds& box, const Mat4& viewProjection) {
  const Vec3 c = box.center();
  const Vec3 h = box.size() * 0.5f;
  for (int plane = 0; plane < 6; ++plane) {
    // Planes 0 and 1 belong to x, 2 and 3 to y, 4 and 5 to z. The even one tests w + axis >= 0,
    // the odd one w - axis >= 0.
    const int axis = plane / 2;
    const float sign = plane % 2 == 0 ? 1.0f : -1.0f;
    float p[4];
    for (int k = 0; k < 4; ++k) p[k] = viewProjection.At(3, k) + sign * viewProjection.At(axis, k);
    const float distance = p[0] * c.x + p[1] * c.y + p[2] * c.z + p[3];
    // How far the box extends from its centre along the plane's normal. The plane is not
    // normalised, but distance and reach carry the same factor, so the sign of their sum is right.
    const float reach = std::fabs(p[0]) * h.x + std::fabs(p[1]) * h.y + std::fabs(p[2]) * h.z;
    // Even the corner farthest inside is behind this plane. A box beyond a corner of the view may
    // pass all six tests, which costs a draw but loses nothing visible.
    if (distance + reach < 0.0f) return false;
  }
  return true;
}

// The mesh to draw for a bounding sphere of `pixels` radius on the screen: the finest whose
// threshold the radius is under, the mesh itself when it is under none.
const std::shared_ptr<const Mesh>& DetailFor(const std::shared_ptr<const Mesh>& mesh, float pixels) {
  // Relies on `coarser` being ordered by falling threshold. With thresholds 100 and 40, a radius
  // of 120 keeps the mesh itself, 60 takes the first coarser one and 30 the second. The reference
  // returned points at the argument or into the mesh's own list, so it must not outlive them.
  const std::shared_ptr<const Mesh>* chosen = &mesh;
  for (const MeshDetail& detail : mesh->coarser) {
    if (pixels >= detail.belowPixels) break;
    chosen = &detail.mesh;
  }
  return *chosen;
}

// SelectVisible needs just the sign: a scale of (-1, 1, 1) gives -1, meaning the model is mirrored
// and its triangles wind the other way.
float Determinant3(const Mat4& model) {
  const float a = model.At(0, 0), b = model.At(0, 1), c = model.At(0, 2);
  const float d = model.At(1, 0), e = model.At(1, 1), f = model.At(1, 2);
  const float g = model.At(2, 0), h = model.At(2, 1), i = model.At(2, 2);
  return a * (e * i - f * h) + b * (f * g - d * i) + c * (d * h - e * g);
}

// An alpha a rounding error below 1 still counts as opaque, so such a surface keeps writing depth.
bool IsTransparent(const Material& material) { return material.transparent() || material.color().a < 0.999f; }

// A white disc whose alpha falls off from the centre: `power` sets how soft its rim is.
std::vector<std::uint8_t> RadialTexture(int size, float power, bool dark) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Takes the pixel's centre to the range -1 to 1. At size 64, x = 0 gives -0.984 and x = 63
      // gives 0.984, so the disc is symmetric.
      const float dx = (static_cast<float>(x) + 0.5f) / static_cast<float>(size) * 2.0f - 1.0f;
      const float dy = (static_cast<float>(y) + 0.5f) / static_cast<float>(size) * 2.0f - 1.0f;
      // Uses the squared distance from the centre. In the corners that exceeds 1, and the clamp
      // keeps pow from getting a negative base.
      const float falloff = std::pow(Clamp01(1.0f - (dx * dx + dy * dy)), power);
      std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(size) + static_cast<std::size_t>(x)) * 4];
      // `dark` makes the disc black. Clear pixels have the same colour as solid ones, so filtering
      // at the rim mixes in no other shade.
      const std::uint8_t level = dark ? 0 : 255;
      p[0] = p[1] = p[2] = level;
      p[3] = static_cast<std::uint8_t>(std::lround(falloff * 255.0f));
    }
  }
  return pixels;
}

}  // namespace

GlRenderer::GlRenderer() = default;

// Deleting GL objects needs the context they were made in, so the renderer has to go before its
// window's context does.
GlRenderer::~GlRenderer() {
  const GLuint textures[] = {fontTexture_, whiteTexture_, blobTexture_, glowTexture_};
  for (GLuint t : textures) {
    if (t != 0) glDeleteTextures(1, &t);
  }
  for (GLuint b : instanceBuffers_) {
    if (b != 0) glDeleteBuffers(1, &b);
  }
}

Result<std::unique_ptr<GlRenderer>> GlRenderer::Create(const std::filesystem::path& fontFile) {
  std::unique_ptr<GlRenderer> renderer(new GlRenderer());
  // On failure the half-built renderer is destroyed on return, which frees what Init had already
  // made.
  if (Result<void> ready = renderer->Init(fontFile); !ready) return Error{ready.error()};
  return renderer;
}

// A shader that does not build makes the whole renderer fail, whereas a font that does not load
// costs only the labels.
Result<void> GlRenderer::Init(const std::filesystem::path& fontFile) {
  resources_ = std::make_unique<GlResources>();
  quads_ = std::make_unique<QuadBatch>();
  if (Result<void> built = BuildLit(litTextured_, "lit", gl_shaders::LIT_FRAGMENT_TEXTURED_HEAD); !built) return built;
  if (Result<void> built = BuildLit(litPlain_, "lit plain", gl_shaders::LIT_FRAGMENT_PLAIN_HEAD); !built) return built;
  if (Result<void> built = quads_->Init(); !built) return built;
  // Buffer 0 takes the opaque instances of a frame and buffer 1 the transparent ones.
  glGenBuffers(2, instanceBuffers_);

  static constexpr std::uint8_t WHITE[4] = {255, 255, 255, 255};
  // Lets quads without a picture go through the same textured path as the others.
  whiteTexture_ = GlResources::UploadRgba(1, 1, WHITE, true);
  constexpr int RADIAL_SIZE = 64;
  blobTexture_ = GlResources::UploadRgba(RADIAL_SIZE, RADIAL_SIZE, RadialTexture(RADIAL_SIZE, 1.5f, true).data(), false);
  glowTexture_ = GlResources::UploadRgba(RADIAL_SIZE, RADIAL_SIZE, RadialTexture(RADIAL_SIZE, 2.0f, false).data(), false);

  Result<std::unique_ptr<FontAtlas>> font = FontAtlas::Load(fontFile);
  if (font) {
    font_ = std::move(font).value();
    fontTexture_ = GlResources::UploadCoverage(font_->width(), font_->height(), font_->coverage().data());
  } else {
    // font_ stays null, and DrawLabel returns early on that.
    Log::Warning("GlRenderer: " + font.error() + "; labels are not drawn");
  }
  // Collects errors left by the setup, so that the first frame's check does not report them as its
  // own.
  CheckErrors();
  return {};
}

Result<void> GlRenderer::BuildLit(LitProgram& lit, const char* name, const char* fragmentHead) {
  lit.program = std::make_unique<GlProgram>();
  // Both lit programs share the vertex shader and the fragment body; the head in front of the body
  // makes the difference.
  const std::string fragment = std::string(fragmentHead) + gl_shaders::LIT_FRAGMENT_BODY;
  if (Result<void> built = lit.program->Build(name, gl_shaders::LIT_VERTEX, fragment.c_str()); !built) return built;
  const GlProgram& p = *lit.program;
  p.Use();
  // The sampler reads texture unit 0, the unit DrawMeshes activates. A program without this
  // uniform gets -1, which GL ignores.
  glUniform1i(p.Uniform("uTexture"), 0);
  // The locations are filled in by position, so this order must match the order of the fields in
  // the uniforms struct.
  lit.uniforms = {p.Uniform("uViewProjection"), p.Uniform("uToLight"), p.Uniform("uLightColor"),
                  p.Uniform("uAmbient")};
  return {};
}

std::optional<Image> GlRenderer::TakeCapture() {
  std::optional<Image> taken = std::move(capture_);
  // Moving out of an optional leaves it engaged with a moved-from image; without the reset a
  // second call would return that instead of nothing.
  capture_.reset();
  return taken;
}

// Blocks until the GPU has carried out the commands issued so far.
void GlRenderer::Finish() const { glFinish(); }

void GlRenderer::Render(World& world) {
  stats_ = {};
  quads_->ResetCounters();
  const Vec2 size = world.screenSize();
  const int width = static_cast<int>(size.x), height = static_cast<int>(size.y);
  // With no area to draw on, the frame is skipped before anything is drawn or counted; a requested
  // capture stays pending until a frame is drawn.
  if (width <= 0 || height <= 0) return;
  if (preparing()) RunPrepareSteps();
  glViewport(0, 0, width, height);

  Camera* camera = Camera::main(world);
  const Color background = camera != nullptr ? camera->backgroundColor : Color::Black();
  // glClear obeys the depth mask: with writes left off, the depth buffer would keep the last
  // frame's values.
  glDepthMask(GL_TRUE);
  glClearColor(background.r, background.g, background.b, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  Gather(world);
  // Without a main camera the frame is a black background with the UI on it.
  if (camera != nullptr) DrawScene(*camera);
  DrawUi(world, static_cast<float>(width), static_cast<float>(height));
  stats_.drawCalls += quads_->drawCalls();

  // Comes after the UI, so the picture includes it.
  if (captureRequested_) {
    captureRequested_ = false;
    Capture(width, height);
  }
  CheckErrors();
  // The first sweep follows the 600th drawn frame; frames skipped for an empty screen do not
  // count.
  if (++frames_ % COLLECT_EVERY_FRAMES == 0) resources_->Collect();
}

// The lists hold plain pointers into the world, so no object or component may go away before the
// frame is finished. Clearing keeps their memory for the next frame.
void GlRenderer::Gather(World& world) {
  opaque_.clear();
  transparent_.clear();
  effects_.clear();
  light_ = nullptr;
  for (const auto& object : world.objects()) {
    if (object->isDestroying() || !object->activeInHierarchy()) continue;
    for (const auto& component : object->components()) {
      if (!component->isActiveAndEnabled()) continue;
      if (const auto* renderer = dynamic_cast<const MeshRenderer*>(component.get())) {
        // A renderer without a mesh is dropped here, so later steps need not check for null.
        if (!renderer->mesh()) continue;
        const Material& material = renderer->renderedMaterial();
        DrawItem item{renderer, &material, object->node().localToWorld()};
        (IsTransparent(material) ? transparent_ : opaque_).push_back(item);
      } else if (const auto* effect = dynamic_cast<const ParticleEffect*>(component.get())) {
        if (!effect->particles().empty()) effects_.push_back(effect);
      } else if (const auto* light = dynamic_cast<const Light*>(component.get())) {
        // The first active light in scene order wins and further ones are ignored.
        if (light_ == nullptr) light_ = light;
      }
    }
  }
}

void GlRenderer::DrawScene(const Camera& camera) {
  const Mat4 view = camera.viewMatrix();
  const Mat4 projection = camera.projectionMatrix();
  const Mat4 viewProjection = projection * view;
  viewProjection_ = viewProjection;
  perspective_ = !camera.orthographic;
  // Pixels covered by one world unit. An orthographic view 10 units high on a 1000 pixel screen
  // gives 0.2 * 1000 * 0.5 = 100. In perspective the value holds at a distance of 1, and
  // ScreenRadius divides it by the real distance.
  pixelsPerUnit_ = std::fabs(projection.At(1, 1)) * camera.screenSize().y * 0.5f;

  Vec3 toLight = DEFAULT_TO_LIGHT.Normalized();
  Color lightColor = Color::White();
  Color ambient = DEFAULT_AMBIENT;
  if (light_ != nullptr) {
    // The light's direction points away from it, while the shader wants the way towards it.
    toLight = -light_->direction();
    // A negative intensity counts as 0, so a light cannot darken the scene. The ambient colour is
    // not scaled by it.
    const float intensity = std::max(0.0f, light_->intensity);
    lightColor = {light_->color.r * intensity, light_->color.g * intensity, light_->color.b * intensity, 1.0f};
    ambient = light_->ambientColor;
  }
  // Uniform values belong to a program, so both are set here and DrawMeshes can switch between
  // them freely.
  for (const LitProgram* lit : {&litTextured_, &litPlain_}) {
    lit->program->Use();
    glUniformMatrix4fv(lit->uniforms.viewProjection, 1, GL_FALSE, viewProjection.m);
    glUniform3f(lit->uniforms.toLight, toLight.x, toLight.y, toLight.z);
    glUniform3f(lit->uniforms.lightColor, lightColor.r, lightColor.g, lightColor.b);
    glUniform3f(lit->uniforms.ambient, ambient.r, ambient.g, ambient.b);
  }

  // Opaque surfaces first, writing depth, nearest first: what they hide is then never shaded.
  draw_passes::Opaque();
  // Fills visible_ with pointers into opaque_, which must therefore stay unchanged until
  // DrawMeshes is done.
  SelectVisible(opaque_, view);
  BatchOpaque();
  DrawMeshes(instanceBuffers_[0]);

  draw_passes::Blended();
  quads_->Begin(viewProjection);
  DrawBlobShadows();

  // Transparent surfaces back to front.
  SelectVisible(transparent_, view);
  BatchTransparent();
  // Turns back-face culling on again, which the shadows may have switched off.
  draw_passes::Transparent();
  DrawMeshes(instanceBuffers_[1]);

  // DrawMeshes has changed the program and the bound vertex array since the last Begin, so the
  // quads start afresh.
  quads_->Begin(viewProjection);
  DrawParticles(view);
  // Blended turned depth writes off; they go back on for whatever is drawn next.
  glDepthMask(GL_TRUE);
}

void GlRenderer::SelectVisible(const std::vector<DrawItem>& items, const Mat4& view) {
  visible_.clear();
  for (const DrawItem& item : items) {
    const std::shared_ptr<const Mesh>& full = item.renderer->mesh();
    // visible_ keeps the addresses of these GPU meshes, so a reference from MeshFor has to stay
    // valid while later calls add more meshes.
    const GpuMesh& fullGpu = resources_->MeshFor(full);
    if (fullGpu.indexCount == 0) continue;
    const Bounds box = TransformBounds(fullGpu.bounds, item.model);
    if (!MayBeVisible(box, viewProjection_)) continue;
    // Culling and the choice of detail both use the full mesh's bounds, so switching to a coarser
    // mesh cannot change the answer.
    const GpuMesh& mesh = full->coarser.empty() ? fullGpu : resources_->MeshFor(DetailFor(full, ScreenRadius(box)));
    const auto& texture = item.material->texture();
    // The view looks down -z: the farthest has the lowest z.
    visible_.push_back({&item, &mesh, texture ? resources_->TextureFor(texture) : 0u,
                        view.TransformPoint(box.center()).z, Determinant3(item.model) < 0.0f});
  }
}

// Colour, texture offset and model matrix are left out because they travel with each instance;
// copies that differ in these alone still share a draw call.
bool GlRenderer::DrawnAlike(const VisibleItem& a, const VisibleItem& b) {
  return a.mesh == b.mesh && a.texture == b.texture && a.mirrored == b.mirrored;
}

bool GlRenderer::DrawKeyLess(const VisibleItem& a, const VisibleItem& b) {
  // std::less orders pointers to unrelated objects reliably, which a plain < does not promise. The
  // key must cover exactly what DrawnAlike compares, or alike items would not end up side by side.
  if (a.mesh != b.mesh) return std::less<const GpuMesh*>()(a.mesh, b.mesh);
  if (a.texture != b.texture) return a.texture < b.texture;
  return a.mirrored < b.mirrored;
}

void GlRenderer::BatchOpaque() {
  batches_.clear();
  if (!instancing_) {
    // Ties keep the scene's order (items lie in it in their list), so frames repeat exactly.
    std::sort(visible_.begin(), visible_.end(), [](const VisibleItem& a, const VisibleItem& b) {
      // A nearer item has the greater z: one at -2 is drawn before one at -10. The items lie in
      // one vector, so comparing their addresses compares their places in it.
      return a.viewDepth != b.viewDepth ? a.viewDepth > b.viewDepth : a.item < b.item;
    });
    for (std::size_t i = 0; i < visible_.size(); ++i) batches_.push_back({i, 1, 0});
    return;
  }
  // Alike copies side by side, each run nearest first; then the runs by their nearest copy.
  std::sort(visible_.begin(), visible_.end(), [](const VisibleItem& a, const VisibleItem& b) {
    if (!DrawnAlike(a, b)) return DrawKeyLess(a, b);
    return a.viewDepth != b.viewDepth ? a.viewDepth > b.viewDepth : a.item < b.item;
  });
  AddRuns();
  // Reorders the batches alone. visible_ has to keep its order, since `first` is an index into it.
  std::sort(batches_.begin(), batches_.end(), [this](const Batch& a, const Batch& b) {
    const VisibleItem& x = visible_[a.first];
    const VisibleItem& y = visible_[b.first];
    return x.viewDepth != y.viewDepth ? x.viewDepth > y.viewDepth : x.item < y.item;
  });
}

// Blending needs the order farthest first, so -10 comes before -2 and copies are not brought
// together as in BatchOpaque. Only alike items that happen to be neighbours in depth share a
// batch.
void GlRenderer::BatchTransparent() {
  batches_.clear();
  std::sort(visible_.begin(), visible_.end(), [](const VisibleItem& a, const VisibleItem& b) {
    return a.viewDepth != b.viewDepth ? a.viewDepth < b.viewDepth : a.item < b.item;
  });
  if (instancing_) {
    AddRuns();
  } else {
    for (std::size_t i = 0; i < visible_.size(); ++i) batches_.push_back({i, 1, 0});
  }
}

// Turns each stretch of alike neighbours into one batch. For items A A B A the batches are {0, 2},
// {2, 1} and {3, 1}. The third field stays 0 until DrawMeshes sets it.
void GlRenderer::AddRuns() {
  for (std::size_t i = 0; i < visible_.size();) {
    std::size_t end = i + 1;
    while (end < visible_.size() && DrawnAlike(visible_[i], visible_[end])) ++end;
    batches_.push_back({i, end - i, 0});
    i = end;
  }
}

void GlRenderer::DrawMeshes(std::uint32_t instanceBuffer) {
  if (batches_.empty()) return;
  // The instances in the order of the batches, so each batch's lie together.
  instances_.resize(visible_.size());
  std::size_t next = 0;
  for (Batch& batch : batches_) {
    const std::size_t from = batch.first;
    // `first` counts in visible_, `instance` in the uploaded buffer. If batch {2, 1} is drawn
    // before {0, 2}, their instances start at 0 and 1.
    batch.instance = next;
    for (std::size_t k = 0; k < batch.count; ++k) {
      const VisibleItem& visible = visible_[from + k];
      const DrawItem& item = *visible.item;
      MeshInstance& instance = instances_[next++];
      std::copy(std::begin(item.model.m), std::end(item.model.m), instance.model);
      // NormalMatrix demands somewhere to put the determinant, but it is not used here:
      // SelectVisible has already recorded the mirroring.
      float determinant = 1.0f;
      const Mat3 normal = NormalMatrix(item.model, determinant);
      std::copy(std::begin(normal.m), std::end(normal.m), instance.normalMatrix);
      const Color color = item.material->color();
      instance.color[0] = color.r;
      instance.color[1] = color.g;
      instance.color[2] = color.b;
      instance.color[3] = color.a;
      const Vec2 offset = visible.texture != 0 ? item.material->textureOffset(Material::BASE_MAP) : Vec2{};
      instance.uvOffset[0] = offset.x;
      instance.uvOffset[1] = offset.y;
    }
  }
  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
  // One upload serves the whole pass, replacing what the buffer held in the last frame.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances_.size() * sizeof(MeshInstance)), instances_.data(),
               GL_STREAM_DRAW);

  const LitProgram* current = nullptr;
  for (const Batch& batch : batches_) {
    // Every copy in a batch shares the first one's mesh, texture and winding.
    const VisibleItem& lead = visible_[batch.first];
    const LitProgram* lit = lead.texture != 0 ? &litTextured_ : &litPlain_;
    if (lit != current) {
      lit->program->Use();
      current = lit;
    }
    // Meshes wind clockwise seen from outside; a mirroring scale turns that around.
    glFrontFace(lead.mirrored ? GL_CCW : GL_CW);
    // The plain program is used for texture 0, so the previous binding can stay.
    if (lead.texture != 0) {
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, lead.texture);
    }
    glBindVertexArray(lead.mesh->vertexArray);
    // ES 3.0 cannot start an instanced draw at a chosen instance, so the attributes are pointed at
    // the batch's first one. The vertex array must be bound by then, because it stores those
    // pointers.
    PointAtMeshInstances(batch.instance);
    glDrawElementsInstanced(GL_TRIANGLES, lead.mesh->indexCount, GL_UNSIGNED_INT, nullptr,
                            static_cast<GLsizei>(batch.count));
    stats_.meshes += static_cast<int>(batch.count);
    // Three copies of a mesh with 36 indices add 3 * 12 = 36 triangles.
    stats_.triangles += static_cast<int>(batch.count) * (lead.mesh->indexCount / 3);
    ++stats_.drawCalls;
  }
  // With no mesh's vertex array bound, later buffer and attribute calls cannot alter one by
  // accident.
  glBindVertexArray(0);
  // A mirrored last batch would otherwise leave the winding reversed for later draws.
  glFrontFace(GL_CW);
}

float GlRenderer::ScreenRadius(const Bounds& box) const {
  const Vec3 c = box.center();
  // Half the diagonal, the radius of the sphere around the box: a 2 x 2 x 1 box has a diagonal of
  // 3 and a radius of 1.5. At 500 pixels per unit and a distance of 10 that makes 75 pixels.
  const float radius = box.size().Length() * 0.5f;
  if (!perspective_) return radius * pixelsPerUnit_;
  // Clip w is the distance in front of the eye; a box that reaches the eye's plane is near.
  const Mat4& m = viewProjection_;
  const float w = m.At(3, 0) * c.x + m.At(3, 1) * c.y + m.At(3, 2) * c.z + m.At(3, 3);
  // Infinity is under no finite threshold, so DetailFor keeps the full mesh. The test also keeps a
  // zero or negative w out of the division.
  if (w <= radius) return std::numeric_limits<float>::infinity();
  return radius * pixelsPerUnit_ / w;
}

void GlRenderer::DrawBlobShadows() {
  const float plane = light_ != nullptr ? light_->shadowPlaneHeight : 0.0f;
  const float strength = light_ != nullptr ? light_->shadowStrength : 0.45f;
  if (strength <= 0.0f) return;
  draw_passes::BeginShadows();
  quads_->SetTexture(blobTexture_, false);
  // Goes through the gathered lists rather than visible_, since an object outside the view may
  // still throw a shadow into it.
  for (const std::vector<DrawItem>* list : {&opaque_, &transparent_}) {
    for (const DrawItem& item : *list) {
      if (!item.renderer->castShadow()) continue;
      const GpuMesh& mesh = resources_->MeshFor(item.renderer->mesh());
      const std::optional<BlobShadow> blob = BlobShadowFor(TransformBounds(mesh.bounds, item.model), plane, strength);
      if (!blob) continue;
      const Vec3 c = blob->center;
      const float r = blob->radius;
      // A square flat in x and z at the shadow's height, reaching `radius` from the centre on all
      // four sides.
      quads_->Add({c.x - r, c.y, c.z - r}, {c.x + r, c.y, c.z - r}, {c.x + r, c.y, c.z + r}, {c.x - r, c.y, c.z + r},
                  {0, 0}, {1, 1}, {1, 1, 1, blob->opacity});
      ++stats_.blobShadows;
    }
  }
  // Must come before EndShadows, or the queued quads would be drawn without the depth offset.
  quads_->Flush();
  draw_passes::EndShadows();
}

void GlRenderer::DrawParticles(const Mat4& view) {
  if (effects_.empty()) return;
  // The camera's right and up in world space are the first two rows of the view matrix.
  const Vec3 right{view.At(0, 0), view.At(0, 1), view.At(0, 2)};
  const Vec3 up{view.At(1, 0), view.At(1, 1), view.At(1, 2)};
  // The third row points from the scene back to the eye, as the view looks down -z.
  const Vec3 towardEye{view.At(2, 0), view.At(2, 1), view.At(2, 2)};
  // Confetti and steam cover what is behind them; glowing effects add to it, so they go last.
  for (ParticleBlend pass : {ParticleBlend::Alpha, ParticleBlend::Additive}) {
    draw_passes::Particles(pass == ParticleBlend::Additive);
    quads_->SetTexture(pass == ParticleBlend::Alpha ? whiteTexture_ : glowTexture_, false);
    for (const ParticleEffect* effect : effects_) {
      if (effect->blend() != pass) continue;
      // Steam covers what is behind it like confetti, but as soft round puffs.
      if (pass == ParticleBlend::Alpha) {
        quads_->SetTexture(effect->resolvedKind() == ParticleKind::Steam ? glowTexture_ : whiteTexture_, false);
      }
      // Particles of a continuous effect follow its node by the distance it has moved from
      // emittedFrom; those of other effects stay where they are in the world.
      const Vec3 shift =
          IsContinuous(effect->resolvedKind()) ? effect->node().position() - effect->emittedFrom() : Vec3{};
      for (const Particle& p : effect->particles()) {
        const float half = p.size * 0.5f;
        const float c = std::cos(p.rotation) * half, s = std::sin(p.rotation) * half;
        // Turns the square within the screen's plane. At a quarter turn c is 0 and s is half the
        // size, so r points up and u points left.
        const Vec3 r = right * c + up * s;
        const Vec3 u = up * c - right * s;
        // The square stands half its size in front of the particle, so it cuts less into the
        // ground and the surfaces it glows against.
        const Vec3 at = p.position + shift + towardEye * half;
        quads_->Add(at - r - u, at + r - u, at + r + u, at - r + u, {0, 0}, {1, 1}, p.color);
        ++stats_.particles;
      }
    }
    // Draws this pass's quads before the next turn of the loop changes the blending.
    quads_->Flush();
  }
  // The additive pass ran last, so ordinary alpha blending is put back.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void GlRenderer::DrawUi(World& world, float width, float height) {
  draw_passes::Ui();
  quads_->Begin(PixelProjection(width, height));
  // Elements are drawn in the order they are visited, so a later one covers an earlier one. Those
  // that are neither image nor label draw nothing.
  world.ui().ForEachElement([this](UiElement& element) {
    if (const auto* image = dynamic_cast<const UiImage*>(&element)) {
      DrawImage(*image);
    } else if (const auto* label = dynamic_cast<const UiLabel*>(&element)) {
      DrawLabel(*label);
    }
  });
  // The queued quads must be drawn while the depth test is still off, or the scene could hide
  // them.
  quads_->Flush();
  glEnable(GL_DEPTH_TEST);
}

void GlRenderer::DrawImage(const UiImage& image) {
  const Color color = image.color();
  if (color.a <= 0.0f || image.fillAmount() <= 0.0f) return;
  const Rect filled = image.FilledRect();
  if (filled.size().x <= 0.0f || filled.size().y <= 0.0f) return;
  Vec2 uvMin{0, 0}, uvMax{1, 1};
  const Sprite& sprite = image.sprite();
  // The size check keeps the divisions below from dividing by zero; an image that fails it is
  // drawn as a plain coloured rectangle.
  if (sprite && sprite.texture->width > 0 && sprite.texture->height > 0) {
    const Rect part = sprite.TextureRect();
    const Vec2 textureSize{static_cast<float>(sprite.texture->width), static_cast<float>(sprite.texture->height)};
    // From pixels to fractions of the texture: a part from x = 64 to 128 in a texture 256 wide
    // runs from 0.25 to 0.5.
    uvMin = {part.min.x / textureSize.x, part.min.y / textureSize.y};
    uvMax = {part.max.x / textureSize.x, part.max.y / textureSize.y};
    quads_->SetTexture(resources_->TextureFor(sprite.texture), false);
  } else {
    quads_->SetTexture(whiteTexture_, false);
  }
  // A partial fill shows that part of the picture, not all of it squeezed.
  if (image.fillMethod() == FillMethod::Horizontal) {
    // FilledRect has already shortened the rectangle, and the texture range is cut to match: 0.25
    // to 0.75 at a fill of 0.5 ends at 0.5.
    uvMax.x = uvMin.x + (uvMax.x - uvMin.x) * image.fillAmount();
  } else {
    uvMax.y = uvMin.y + (uvMax.y - uvMin.y) * image.fillAmount();
  }
  quads_->AddRect(filled.min, filled.max, uvMin, uvMax, color);
  ++stats_.uiElements;
}

void GlRenderer::DrawLabel(const UiLabel& label) {
  const Color color = label.color();
  if (font_ == nullptr || label.text().empty() || color.a <= 0.0f) return;
  // Text grows and shrinks with a popped or pulsed node, as its rectangle does.
  const float lineHeight = label.fontSize() * UiScaleFactor(label.object()) * UiNodeScale(label.object()).y;
  // A node scaled down to nothing has no text to lay out.
  if (lineHeight <= 0.0f) return;
  glyphs_.clear();
  font_->LayoutText(label.text(), label.ScreenRect(), lineHeight, label.alignment(), glyphs_);
  // The font atlas is a coverage texture, not RGBA like the others, hence the different flag.
  quads_->SetTexture(fontTexture_, true);
  for (const FontAtlas::GlyphQuad& g : glyphs_) quads_->AddRect(g.min, g.max, g.uvMin, g.uvMax, color);
  ++stats_.uiElements;
}

void GlRenderer::Capture(int width, int height) {
  Image image;
  image.width = width;
  image.height = height;
  const auto rowBytes = static_cast<std::size_t>(width) * 4;
  std::vector<std::uint8_t> bottomFirst(rowBytes * static_cast<std::size_t>(height));
  // Rows are packed without padding, so the buffer matches rowBytes exactly.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomFirst.data());
  image.rgba.resize(bottomFirst.size());
  for (int row = 0; row < height; ++row) {
    // GL returns the bottom row first, while the image starts at the top. With a height of 3, row
    // 0 is copied from row 2.
    const auto from = bottomFirst.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(height - 1 - row) * rowBytes);
    std::copy(from, from + static_cast<std::ptrdiff_t>(rowBytes),
              image.rgba.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(row) * rowBytes));
  }
  // The window's alpha is whatever blending left; a picture of the screen is opaque.
  for (std::size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
  capture_ = std::move(image);
}

void GlRenderer::CheckErrors() {
  // GL may hold several errors and returns one per call, so this asks until none is left.
  for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) {
    // The count goes on past the limit; only the logging stops.
    if (++glErrors_ <= LOGGED_GL_ERRORS) {
      char text[96];
      std::snprintf(text, sizeof text, "GlRenderer: OpenGL error 0x%04x after frame %lld", error,
                    static_cast<long long>(frames_));
      Log::Error(text);
    }
  }
}

}  // namespace engine
