/*
 * Compiles a vertex and a fragment shader, links them and keeps the program's GL name. Errors
 * carry the program's name, the step that failed and the driver's log. Building, replacing and
 * destroying a program need its GL context to be current.
 */
#include "engine/platform/gl/gl_program.h"

#include <vector>

namespace engine {
namespace {

std::string InfoLog(GLuint object, bool isProgram) {
  GLint length = 0;
  if (isProgram) {
    glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
  } else {
    glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
  }
  // The reported length counts the terminating zero and may be 0 for an empty log; one zero byte
  // then still makes a valid empty string.
  std::vector<char> text(static_cast<std::size_t>(length > 1 ? length : 1), '\0');
  if (isProgram) {
    glGetProgramInfoLog(object, length, nullptr, text.data());
  } else {
    glGetShaderInfoLog(object, length, nullptr, text.data());
  }
  return text.data();
}

Result<GLuint> Compile(GLenum stage, const char* source) {
  GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    // The log goes with the shader, so it is read before the delete.
    Error error{(stage == GL_VERTEX_SHADER ? "vertex shader: " : "fragment shader: ") + InfoLog(shader, false)};
    glDeleteShader(shader);
    return error;
  }
  return shader;
}

}  // namespace

GlProgram::~GlProgram() {
  if (id_ != 0) glDeleteProgram(id_);
}

GlProgram& GlProgram::operator=(GlProgram&& other) noexcept {
  if (this != &other) {
    if (id_ != 0) glDeleteProgram(id_);
    id_ = other.id_;
    other.id_ = 0;
  }
  return *this;
}

Result<void> GlProgram::Build(const char* name, const char* vertexSource, const char* fragmentSource) {
  Result<GLuint> vertex = Compile(GL_VERTEX_SHADER, vertexSource);
  if (!vertex) return Error{std::string("shader program \"") + name + "\": " + vertex.error()};
  Result<GLuint> fragment = Compile(GL_FRAGMENT_SHADER, fragmentSource);
  if (!fragment) {
    glDeleteShader(*vertex);
    return Error{std::string("shader program \"") + name + "\": " + fragment.error()};
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, *vertex);
  glAttachShader(program, *fragment);
  glLinkProgram(program);
  // An attached shader is only marked for deletion here and lives on until its program is deleted.
  glDeleteShader(*vertex);
  glDeleteShader(*fragment);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    Error error{std::string("shader program \"") + name + "\": link: " + InfoLog(program, true)};
    glDeleteProgram(program);
    return error;
  }
  // The old program goes only after the new one has linked, so a failed rebuild leaves it usable.
  if (id_ != 0) glDeleteProgram(id_);
  id_ = program;
  return {};
}

}  // namespace engine
