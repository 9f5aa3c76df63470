/*
 * Gives the renderer its gl* calls under their usual names on both platforms. On the desktop one
 * X-macro list produces the members of GlFunctions and the lookups in LoadGlFunctions, while the
 * defines at the end turn plain gl* calls into calls through the global table. A function
 * therefore has to stand both in the list and among the defines. LoadGlFunctions must succeed
 * before the first gl* call, since until then the pointers are null. The loader's own source
 * defines EMBER_GL_FUNCTIONS_LOADER to keep the bare names.
 */
#pragma once

// OpenGL ES 3.0 for the renderer. In the browser the functions are linked. On the desktop they
// come from the GL driver SDL loads with the window (LoadGlFunctions), so a process that never
// opens one maps no GL library; each gl* name used here is a pointer filled then.
#if defined(__EMSCRIPTEN__)
#include <GLES3/gl3.h>
#else
// Has to stand before the include, because gl3.h declares the prototypes unless it finds this set
// to 0.
#define GL_GLES_PROTOTYPES 0  // only the pointers below: a function missing from the list does not compile
#include <GLES3/gl3.h>

#include <string>

#include "engine/result.h"

// Every GL function the renderer calls; one it starts to call is added here.
#define EMBER_GL_FUNCTIONS(X) \
  X(PFNGLACTIVETEXTUREPROC, glActiveTexture) \
  X(PFNGLATTACHSHADERPROC, glAttachShader) \
  X(PFNGLBINDBUFFERPROC, glBindBuffer) \
  X(PFNGLBINDTEXTUREPROC, glBindTexture) \
  X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray) \
  X(PFNGLBLENDFUNCPROC, glBlendFunc) \
  X(PFNGLBUFFERDATAPROC, glBufferData) \
  X(PFNGLCLEARPROC, glClear) \
  X(PFNGLCLEARCOLORPROC, glClearColor) \
  X(PFNGLCOMPILESHADERPROC, glCompileShader) \
  X(PFNGLCREATEPROGRAMPROC, glCreateProgram) \
  X(PFNGLCREATESHADERPROC, glCreateShader) \
  X(PFNGLCULLFACEPROC, glCullFace) \
  X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers) \
  X(PFNGLDELETEPROGRAMPROC, glDeleteProgram) \
  X(PFNGLDELETESHADERPROC, glDeleteShader) \
  X(PFNGLDELETETEXTURESPROC, glDeleteTextures) \
  X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays) \
  X(PFNGLDEPTHFUNCPROC, glDepthFunc) \
  X(PFNGLDEPTHMASKPROC, glDepthMask) \
  X(PFNGLDISABLEPROC, glDisable) \
  X(PFNGLDRAWELEMENTSPROC, glDrawElements) \
  X(PFNGLDRAWELEMENTSINSTANCEDPROC, glDrawElementsInstanced) \
  X(PFNGLENABLEPROC, glEnable) \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray) \
  X(PFNGLFINISHPROC, glFinish) \
  X(PFNGLFRONTFACEPROC, glFrontFace) \
  X(PFNGLGENBUFFERSPROC, glGenBuffers) \
  X(PFNGLGENTEXTURESPROC, glGenTextures) \
  X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays) \
  X(PFNGLGENERATEMIPMAPPROC, glGenerateMipmap) \
  X(PFNGLGETERRORPROC, glGetError) \
  X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog) \
  X(PFNGLGETPROGRAMIVPROC, glGetProgramiv) \
  X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog) \
  X(PFNGLGETSHADERIVPROC, glGetShaderiv) \
  X(PFNGLGETSTRINGPROC, glGetString) \
  X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation) \
  X(PFNGLLINKPROGRAMPROC, glLinkProgram) \
  X(PFNGLPIXELSTOREIPROC, glPixelStorei) \
  X(PFNGLPOLYGONOFFSETPROC, glPolygonOffset) \
  X(PFNGLREADPIXELSPROC, glReadPixels) \
  X(PFNGLSCISSORPROC, glScissor) \
  X(PFNGLSHADERSOURCEPROC, glShaderSource) \
  X(PFNGLTEXIMAGE2DPROC, glTexImage2D) \
  X(PFNGLTEXPARAMETERIPROC, glTexParameteri) \
  X(PFNGLUNIFORM1FPROC, glUniform1f) \
  X(PFNGLUNIFORM1IPROC, glUniform1i) \
  X(PFNGLUNIFORM3FPROC, glUniform3f) \
  X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv) \
  X(PFNGLUSEPROGRAMPROC, glUseProgram) \
  X(PFNGLVERTEXATTRIBDIVISORPROC, glVertexAttribDivisor) \
  X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer) \
  X(PFNGLVIEWPORTPROC, glViewport)

namespace engine {

// One pointer per entry of the list, with the exact signature from gl3.h, so a call with wrong
// arguments still fails to compile. The struct comes before the defines below, which would
// otherwise rewrite its member names.
struct GlFunctions {
#define EMBER_GL_POINTER(type, name) type name = nullptr;
  EMBER_GL_FUNCTIONS(EMBER_GL_POINTER)
#undef EMBER_GL_POINTER
};
// One table for the whole process, filled from whichever context was current at loading.
extern GlFunctions glFunctions;

// With a context current: fills glFunctions from `find` (SDL_GL_GetProcAddress), or names the
// first function the driver lacks.
Result<void> LoadGlFunctions(void* (*find)(const char*));

}  // namespace engine

#if !defined(EMBER_GL_FUNCTIONS_LOADER)
// The preprocessor does not expand a name again inside its own replacement, so the part after the
// dot stays the member's name. The same holds for the defines that follow.
#define glActiveTexture ::engine::glFunctions.glActiveTexture
#define glAttachShader ::engine::glFunctions.glAttachShader
#define glBindBuffer ::engine::glFunctions.glBindBuffer
#define glBindTexture ::engine::glFunctions.glBindTexture
#define glBindVertexArray ::engine::glFunctions.glBindVertexArray
#define glBlendFunc ::engine::glFunctions.glBlendFunc
#define glBufferData ::engine::glFunctions.glBufferData
#define glClear ::engine::glFunctions.glClear
#define glClearColor ::engine::glFunctions.glClearColor
#define glCompileShader ::engine::glFunctions.glCompileShader
#define glCreateProgram ::engine::glFunctions.glCreateProgram
#define glCreateShader ::engine::glFunctions.glCreateShader
#define glCullFace ::engine::glFunctions.glCullFace
#define glDeleteBuffers ::engine::glFunctions.glDeleteBuffers
#define glDeleteProgram ::engine::glFunctions.glDeleteProgram
#define glDeleteShader ::engine::glFunctions.glDeleteShader
#define glDeleteTextures ::engine::glFunctions.glDeleteTextures
#define glDeleteVertexArrays ::engine::glFunctions.glDeleteVertexArrays
#define glDepthFunc ::engine::glFunctions.glDepthFunc
#define glDepthMask ::engine::glFunctions.glDepthMask
#define glDisable ::engine::glFunctions.glDisable
#define glDrawElements ::engine::glFunctions.glDrawElements
// Instanced drawing and glVertexAttribDivisor belong to core ES 3.0, so neither needs an extension
// check.
#define glDrawElementsInstanced ::engine::glFunctions.glDrawElementsInstanced
#define glEnable ::engine::glFunctions.glEnable
#define glEnableVertexAttribArray ::engine::glFunctions.glEnableVertexAttribArray
#define glFinish ::engine::glFunctions.glFinish
// The winding stays set in the context; DrawMeshes changes it per batch and puts GL_CW back at the
// end.
#define glFrontFace ::engine::glFunctions.glFrontFace
#define glGenBuffers ::engine::glFunctions.glGenBuffers
#define glGenTextures ::engine::glFunctions.glGenTextures
#define glGenVertexArrays ::engine::glFunctions.glGenVertexArrays
#define glGenerateMipmap ::engine::glFunctions.glGenerateMipmap
// Hands back one recorded error and clears it, which is why GlRenderer::CheckErrors calls it in a
// loop.
#define glGetError ::engine::glFunctions.glGetError
#define glGetProgramInfoLog ::engine::glFunctions.glGetProgramInfoLog
#define glGetProgramiv ::engine::glFunctions.glGetProgramiv
#define glGetShaderInfoLog ::engine::glFunctions.glGetShaderInfoLog
#define glGetShaderiv ::engine::glFunctions.glGetShaderiv
#define glGetString ::engine::glFunctions.glGetString
#define glGetUniformLocation ::engine::glFunctions.glGetUniformLocation
#define glLinkProgram ::engine::glFunctions.glLinkProgram
#define glPixelStorei ::engine::glFunctions.glPixelStorei
// Has an effect on triangles only while GL_POLYGON_OFFSET_FILL is enabled, as it is between
// BeginShadows and EndShadows.
#define glPolygonOffset ::engine::glFunctions.glPolygonOffset
#define glReadPixels ::engine::glFunctions.glReadPixels
#define glScissor ::engine::glFunctions.glScissor
#define glShaderSource ::engine::glFunctions.glShaderSource
#define glTexImage2D ::engine::glFunctions.glTexImage2D
#define glTexParameteri ::engine::glFunctions.glTexParameteri
// The glUniform* calls write to the program in use, so Use has to come before them.
#define glUniform1f ::engine::glFunctions.glUniform1f
#define glUniform1i ::engine::glFunctions.glUniform1i
#define glUniform3f ::engine::glFunctions.glUniform3f
#define glUniformMatrix4fv ::engine::glFunctions.glUniformMatrix4fv
#define glUseProgram ::engine::glFunctions.glUseProgram
#define glVertexAttribDivisor ::engine::glFunctions.glVertexAttribDivisor
#define glVertexAttribPointer ::engine::glFunctions.glVertexAttribPointer
#define glViewport ::engine::glFunctions.glViewport
#endif
#endif
