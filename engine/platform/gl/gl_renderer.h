#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/math.h"
#include "engine/platform/gl/mesh_instance.h"
#include "engine/render/bounds.h"
#include "engine/png.h"
#include "engine/render/font_atlas.h"
#include "engine/result.h"
#include "engine/world.h"

namespace engine {

class GlResources;
struct GpuMesh;
class GlProgram;
class QuadBatch;
class Material;
class MeshRenderer;
class ParticleEffect;
class Light;
class Camera;
class AssetCache;
struct Mesh;
struct Texture;
class UiImage;
class UiLabel;

// Draws a world with OpenGL ES 3.0 (the shaders also run as WebGL 2): the main camera's view
// of the mesh renderers lit by the scene's light, blob shadows, transparent surfaces back to
// front, particle effects, then the UI on top in its draw order. It reads engine data only.
class GlRenderer final : public FrameRenderer {
 public:
  // Needs a current OpenGL ES 3.0 context, which must outlive the renderer. Null, with the
  // reason, when the shaders do not build. A font that cannot be read leaves labels undrawn
  // and says so once in the log.
  static Result<std::unique_ptr<GlRenderer>> Create(const std::filesystem::path& fontFile);
  ~GlRenderer() override;
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  // Into the current framebuffer, sized world.screenSize(). While readying asked for by
  // Prepare is under way, a frame first spends a few milliseconds of it on that.
  void Render(World& world) override;
  // Queues the uploads of the meshes (with their coarser stand-ins) and textures in `assets`
  // that are not on the GPU yet, and one throw-away draw (into a pixel of the back buffer,
  // before the frame clears it) of each program in each pass state the frame uses, and of each
  // texture in the passes the asset cache says it is drawn in (AssetCache::UsesOf; every pass
  // for one it says nothing of); the programs themselves are linked when the renderer is made.
  void Prepare(const AssetCache& assets) override;
  bool preparing() const override { return nextPrepareStep_ < prepareSteps_.size(); }
  // Whether a mesh or texture is on the GPU.
  bool HasUploaded(const Mesh& mesh) const;
  bool HasUploaded(const Texture& texture) const;
  // The draws of a texture readied or queued so far, as TEXTURE_ON_SURFACE ... bits.
  unsigned ReadiedUses(const Texture& texture) const;
  // The linked programs the frame draws with (the GL names).
  std::vector<std::uint32_t> programs() const;

  // The next Render keeps a copy of what it drew, read back before the buffers swap.
  void CaptureNextFrame() { captureRequested_ = true; }
  // The captured frame (rows top to bottom), once; nothing when none was captured.
  std::optional<Image> TakeCapture();
  // Blocks until everything drawn so far is on the framebuffer.
  void Finish() const;

  struct FrameStats {
    int meshes = 0;
    int triangles = 0;  // of the meshes
    int blobShadows = 0;
    int particles = 0;
    int uiElements = 0;
    int drawCalls = 0;
  };
  const FrameStats& lastFrame() const { return stats_; }
  // GL errors seen after frames so far (the first few are logged).
  int glErrorCount() const { return glErrors_; }
  bool hasFont() const { return font_ != nullptr; }
  // On (the default), copies of one mesh with the same texture are drawn in one instanced
  // call; off, each copy is a call of its own. The two give the same picture.
  void SetInstancing(bool on) { instancing_ = on; }

 private:
  struct DrawItem {
    const MeshRenderer* renderer;
    const Material* material;
    Mat4 model;
  };
  // An item in the view, with the mesh it is drawn with at its size on the screen.
  struct VisibleItem {
    const DrawItem* item;
    const GpuMesh* mesh;
    std::uint32_t texture;  // 0: a plain colour
    float viewDepth;        // along the view's -z: the nearest is the highest
    bool mirrored;          // a scale that mirrors turns the winding around
  };
  // Visible items drawn in one call: visible_[first, first + count), their instances from
  // `instance` on in the pass's instance buffer.
  struct Batch {
    std::size_t first;
    std::size_t count;
    std::size_t instance = 0;
  };
  // The lit program in its two builds and where its uniforms are in each.
  struct LitUniforms {
    int viewProjection = -1, toLight = -1, lightColor = -1, ambient = -1;
  };
  struct LitProgram {
    std::unique_ptr<GlProgram> program;
    LitUniforms uniforms;
  };

  // One piece of readying: an upload, or a throw-away draw of a program in a pass state.
  struct PrepareStep {
    enum class Kind {
      UploadMesh,         // and draw it once, lit and opaque
      UploadTexture,
      LitOpaque,          // `texture` or a plain colour
      LitTransparent,     // same
      BlobShadows,
      ParticlesConfetti,  // alpha-blended, white
      ParticlesSteam,     // alpha-blended, the glow texture
      ParticlesGlow,      // additive, the glow texture
      UiImage,            // `texture`, or the plain white
      UiText,
    };
    Kind kind;
    std::shared_ptr<const Mesh> mesh;
    std::shared_ptr<const Texture> texture;
  };

  GlRenderer();
  Result<void> Init(const std::filesystem::path& fontFile);
  bool Queued(const Mesh* mesh, const Texture* texture) const;
  // Steps until the frame's share of time is spent (at least one); a step that may make the
  // driver compile runs alone, so that no frame carries two compiles.
  void RunPrepareSteps();
  static bool MayCompile(PrepareStep::Kind kind) { return kind != PrepareStep::Kind::UploadMesh; }
  void RunPrepareStep(const PrepareStep& step);
  // A lit draw of `mesh` filling the viewport.
  void DrawPrepared(const GpuMesh& mesh, std::uint32_t texture, float alpha);
  void FillWithQuad(std::uint32_t texture, bool coverage);
  static Result<void> BuildLit(LitProgram& lit, const char* name, const char* fragmentHead);
  void Gather(World& world);
  void DrawScene(const Camera& camera);
  // The items that may show in the view, with their meshes and depths, into visible_.
  void SelectVisible(const std::vector<DrawItem>& items, const Mat4& view);
  // The opaque visible items, nearest first, into batches: copies that can share a call are
  // gathered, each batch placed where its nearest copy was.
  void BatchOpaque();
  // Whether two items can be copies in one call, and an order that puts such items together.
  static bool DrawnAlike(const VisibleItem& a, const VisibleItem& b);
  static bool DrawKeyLess(const VisibleItem& a, const VisibleItem& b);
  // Each run of alike neighbours in visible_ as a batch.
  void AddRuns();
  // The transparent visible items, farthest first, into batches of neighbours only, so that
  // the order of blending stays as it is.
  void BatchTransparent();
  // Draws the batches, with their instances streamed through `instanceBuffer`.
  void DrawMeshes(std::uint32_t instanceBuffer);
  // The radius in pixels of a world box's bounding sphere on the screen.
  float ScreenRadius(const Bounds& box) const;
  void DrawBlobShadows();
  void DrawParticles(const Mat4& view);
  void DrawUi(World& world, float width, float height);
  void DrawImage(const UiImage& image);
  void DrawLabel(const UiLabel& label);
  void CheckErrors();
  void Capture(int width, int height);

  std::unique_ptr<GlResources> resources_;
  LitProgram litTextured_;
  LitProgram litPlain_;
  std::unique_ptr<QuadBatch> quads_;
  std::unique_ptr<FontAtlas> font_;
  std::uint32_t fontTexture_ = 0;
  std::uint32_t whiteTexture_ = 0;
  std::uint32_t blobTexture_ = 0;
  std::uint32_t glowTexture_ = 0;

  // Reused every frame so drawing allocates nothing once they have grown.
  std::vector<DrawItem> opaque_;
  std::vector<DrawItem> transparent_;
  std::vector<VisibleItem> visible_;
  std::vector<Batch> batches_;
  std::vector<MeshInstance> instances_;
  // One each for the opaque and the transparent pass, so the second does not overwrite what
  // the first's calls may still read.
  std::uint32_t instanceBuffers_[2] = {0, 0};
  bool instancing_ = true;
  std::vector<const ParticleEffect*> effects_;
  const Light* light_ = nullptr;
  Mat4 viewProjection_;
  bool perspective_ = true;
  float pixelsPerUnit_ = 1.0f;  // on the screen, one unit across at one unit in front of the eye
  std::vector<FontAtlas::GlyphQuad> glyphs_;

  // Readying asked for, in order; what is done is dropped once all of it is.
  std::vector<PrepareStep> prepareSteps_;
  std::size_t nextPrepareStep_ = 0;
  bool fixedStepsQueued_ = false;
  // The draws of a texture queued so far (by address: the asset cache keeps its textures).
  std::set<std::pair<const Texture*, PrepareStep::Kind>> textureDrawsQueued_;
  std::shared_ptr<const Mesh> preparedMesh_;  // the lit draws' mesh

  FrameStats stats_;
  std::int64_t frames_ = 0;
  int glErrors_ = 0;
  bool captureRequested_ = false;
  std::optional<Image> capture_;
};

}  // namespace engine
