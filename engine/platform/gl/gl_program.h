#pragma once

#include "engine/platform/gl/gl_functions.h"

#include <string>

#include "engine/result.h"

namespace engine {

// A linked shader program; owns the GL object.
class GlProgram {
 public:
  GlProgram() = default;
  ~GlProgram();
  GlProgram(GlProgram&& other) noexcept : id_(other.id_) { other.id_ = 0; }
  GlProgram& operator=(GlProgram&& other) noexcept;
  GlProgram(const GlProgram&) = delete;
  GlProgram& operator=(const GlProgram&) = delete;

  // Fails with the compiler's or linker's message, naming `name`, when the sources do not build.
  Result<void> Build(const char* name, const char* vertexSource, const char* fragmentSource);
  void Use() const { glUseProgram(id_); }
  // -1 for a uniform the program does not use (GL ignores sets of -1).
  GLint Uniform(const char* name) const { return glGetUniformLocation(id_, name); }
  GLuint id() const { return id_; }

 private:
  GLuint id_ = 0;
};

}  // namespace engine
