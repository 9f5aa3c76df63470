#pragma once

// OpenGL ES 3.0 for the renderer. In the browser the functions are linked. On the desktop they
// come from the GL driver SDL loads with the window (LoadGlFunctions), so a process that never
// opens one maps no GL library; each gl* name used here is a pointer filled then.
#include <GLES3/gl3.h>

#if !defined(__EMSCRIPTEN__)
#include <string>

// Every GL function the renderer calls.
#define EMBER_GL_FUNCTIONS(X) \
  X(glActiveTexture) \
  X(glAttachShader) \
  X(glBindBuffer) \
  X(glBindTexture) \
  X(glBindVertexArray) \
  X(glBlendFunc) \
  X(glBufferData) \
  X(glClear) \
  X(glClearColor) \
  X(glCompileShader) \
  X(glCreateProgram) \
  X(glCreateShader) \
  X(glCullFace) \
  X(glDeleteBuffers) \
  X(glDeleteProgram) \
  X(glDeleteShader) \
  X(glDeleteTextures) \
  X(glDeleteVertexArrays) \
  X(glDepthFunc) \
  X(glDepthMask) \
  X(glDisable) \
  X(glDrawElements) \
  X(glDrawElementsInstanced) \
  X(glEnable) \
  X(glEnableVertexAttribArray) \
  X(glFinish) \
  X(glFrontFace) \
  X(glGenBuffers) \
  X(glGenTextures) \
  X(glGenVertexArrays) \
  X(glGenerateMipmap) \
  X(glGetError) \
  X(glGetProgramInfoLog) \
  X(glGetProgramiv) \
  X(glGetShaderInfoLog) \
  X(glGetShaderiv) \
  X(glGetString) \
  X(glGetUniformLocation) \
  X(glLinkProgram) \
  X(glPixelStorei) \
  X(glPolygonOffset) \
  X(glReadPixels) \
  X(glShaderSource) \
  X(glTexImage2D) \
  X(glTexParameteri) \
  X(glUniform1f) \
  X(glUniform1i) \
  X(glUniform3f) \
  X(glUniformMatrix4fv) \
  X(glUseProgram) \
  X(glVertexAttribDivisor) \
  X(glVertexAttribPointer) \
  X(glViewport)

namespace engine {

struct GlFunctions {
#define EMBER_GL_POINTER(name) decltype(&::name) name = nullptr;
  EMBER_GL_FUNCTIONS(EMBER_GL_POINTER)
#undef EMBER_GL_POINTER
};
extern GlFunctions glFunctions;

// With a context current: fills glFunctions from `find` (SDL_GL_GetProcAddress). On failure
// `missing` names the first function the driver lacks.
bool LoadGlFunctions(void* (*find)(const char*), std::string& missing);

}  // namespace engine

#if !defined(EMBER_GL_FUNCTIONS_LOADER)
#define EMBER_GL_REDIRECT(name) ::engine::glFunctions.name
#define glActiveTexture EMBER_GL_REDIRECT(glActiveTexture)
#define glAttachShader EMBER_GL_REDIRECT(glAttachShader)
#define glBindBuffer EMBER_GL_REDIRECT(glBindBuffer)
#define glBindTexture EMBER_GL_REDIRECT(glBindTexture)
#define glBindVertexArray EMBER_GL_REDIRECT(glBindVertexArray)
#define glBlendFunc EMBER_GL_REDIRECT(glBlendFunc)
#define glBufferData EMBER_GL_REDIRECT(glBufferData)
#define glClear EMBER_GL_REDIRECT(glClear)
#define glClearColor EMBER_GL_REDIRECT(glClearColor)
#define glCompileShader EMBER_GL_REDIRECT(glCompileShader)
#define glCreateProgram EMBER_GL_REDIRECT(glCreateProgram)
#define glCreateShader EMBER_GL_REDIRECT(glCreateShader)
#define glCullFace EMBER_GL_REDIRECT(glCullFace)
#define glDeleteBuffers EMBER_GL_REDIRECT(glDeleteBuffers)
#define glDeleteProgram EMBER_GL_REDIRECT(glDeleteProgram)
#define glDeleteShader EMBER_GL_REDIRECT(glDeleteShader)
#define glDeleteTextures EMBER_GL_REDIRECT(glDeleteTextures)
#define glDeleteVertexArrays EMBER_GL_REDIRECT(glDeleteVertexArrays)
#define glDepthFunc EMBER_GL_REDIRECT(glDepthFunc)
#define glDepthMask EMBER_GL_REDIRECT(glDepthMask)
#define glDisable EMBER_GL_REDIRECT(glDisable)
#define glDrawElements EMBER_GL_REDIRECT(glDrawElements)
#define glDrawElementsInstanced EMBER_GL_REDIRECT(glDrawElementsInstanced)
#define glEnable EMBER_GL_REDIRECT(glEnable)
#define glEnableVertexAttribArray EMBER_GL_REDIRECT(glEnableVertexAttribArray)
#define glFinish EMBER_GL_REDIRECT(glFinish)
#define glFrontFace EMBER_GL_REDIRECT(glFrontFace)
#define glGenBuffers EMBER_GL_REDIRECT(glGenBuffers)
#define glGenTextures EMBER_GL_REDIRECT(glGenTextures)
#define glGenVertexArrays EMBER_GL_REDIRECT(glGenVertexArrays)
#define glGenerateMipmap EMBER_GL_REDIRECT(glGenerateMipmap)
#define glGetError EMBER_GL_REDIRECT(glGetError)
#define glGetProgramInfoLog EMBER_GL_REDIRECT(glGetProgramInfoLog)
#define glGetProgramiv EMBER_GL_REDIRECT(glGetProgramiv)
#define glGetShaderInfoLog EMBER_GL_REDIRECT(glGetShaderInfoLog)
#define glGetShaderiv EMBER_GL_REDIRECT(glGetShaderiv)
#define glGetString EMBER_GL_REDIRECT(glGetString)
#define glGetUniformLocation EMBER_GL_REDIRECT(glGetUniformLocation)
#define glLinkProgram EMBER_GL_REDIRECT(glLinkProgram)
#define glPixelStorei EMBER_GL_REDIRECT(glPixelStorei)
#define glPolygonOffset EMBER_GL_REDIRECT(glPolygonOffset)
#define glReadPixels EMBER_GL_REDIRECT(glReadPixels)
#define glShaderSource EMBER_GL_REDIRECT(glShaderSource)
#define glTexImage2D EMBER_GL_REDIRECT(glTexImage2D)
#define glTexParameteri EMBER_GL_REDIRECT(glTexParameteri)
#define glUniform1f EMBER_GL_REDIRECT(glUniform1f)
#define glUniform1i EMBER_GL_REDIRECT(glUniform1i)
#define glUniform3f EMBER_GL_REDIRECT(glUniform3f)
#define glUniformMatrix4fv EMBER_GL_REDIRECT(glUniformMatrix4fv)
#define glUseProgram EMBER_GL_REDIRECT(glUseProgram)
#define glVertexAttribDivisor EMBER_GL_REDIRECT(glVertexAttribDivisor)
#define glVertexAttribPointer EMBER_GL_REDIRECT(glVertexAttribPointer)
#define glViewport EMBER_GL_REDIRECT(glViewport)
#endif
#endif
