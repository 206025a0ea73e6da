/*
 * Builds the shape program, the vertex array and buffer, and the projection the renderer draws
 * with, the objects kept in the inline globals uiProgram, uiVertexArray and uiVertexBuffer. Every
 * call here needs a current OpenGL context. uploadProjection reads uiProgram, so it has an effect
 * only once that holds a linked program. deleteShapeObjects frees what exists and zeroes all three
 * names, so a second call does nothing.
 */
#include "render/shader.h"

#include <cstddef>

#include "engine/log.h"

namespace vt {

namespace {

// Returns 0 on failure, which is never a valid shader name, after logging up to 2,047 bytes of the
// driver's log.
GLuint compileStage(GLenum stage, const char* source, const char* what) {
    GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE) return shader;
    char log[2048] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    logError("Failed to compile the %s shader: %s", what, log);
    glDeleteShader(shader);
    return 0;
}

}  // namespace

Result<GLuint> buildShapeProgram(const char* vertex_source, const char* fragment_source) {
    GLuint vs = compileStage(GL_VERTEX_SHADER, vertex_source, "vertex");
    if (!vs) return std::unexpected(Error::ShaderCompileFailed);
    GLuint fs = compileStage(GL_FRAGMENT_SHADER, fragment_source, "fragment");
    // The vertex stage is freed here, so a fragment failure leaves no shader behind.
    if (!fs) {
        glDeleteShader(vs);
        return std::unexpected(Error::ShaderCompileFailed);
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // Flagged for deletion once linked; OpenGL keeps them until the program is deleted.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint status = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status != GL_TRUE) {
        char log[2048] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        logError("Failed to link the shape shader: %s", log);
        glDeleteProgram(program);
        return std::unexpected(Error::ShaderCompileFailed);
    }
    return program;
}

void createVertexObjects() {
    glGenVertexArrays(1, &uiVertexArray);
    glGenBuffers(1, &uiVertexBuffer);
    glBindVertexArray(uiVertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, uiVertexBuffer);
    // Storage for the full capacity is reserved without data.
    glBufferData(GL_ARRAY_BUFFER, kVertexCapacity * sizeof(Vertex), nullptr, GL_DYNAMIC_DRAW);
    struct Attribute {
        GLint components;
        size_t offset;
    };
    constexpr Attribute attributes[] = {
        {2, offsetof(Vertex, pos)},        {2, offsetof(Vertex, tex)},
        {4, offsetof(Vertex, color)},      {1, offsetof(Vertex, shape_type)},
        {3, offsetof(Vertex, params)},
    };
    // Attribute i is location i, in Vertex field order, all floats with the 48-byte stride.
    for (GLuint i = 0; i < 5; ++i) {
        glVertexAttribPointer(i, attributes[i].components, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<const void*>(attributes[i].offset));
        glEnableVertexAttribArray(i);
    }
    // The vertex array has recorded the buffer for each attribute, so unbinding both leaves the
    // layout in place.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
}

bool orthoProjection(int width, int height, float m[16]) {
    if (width <= 0 || height <= 0) return false;
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // Column order: x maps to 2x/w - 1 and y to 1 - 2y/h, so y = 0 is the top edge and y = h the
    // bottom.
    const float matrix[16] = {
        2.0f / w, 0.0f,      0.0f,  0.0f,
        0.0f,     -2.0f / h, 0.0f,  0.0f,
        0.0f,     0.0f,      -1.0f, 0.0f,
        -1.0f,    1.0f,      0.0f,  1.0f,
    };
    for (int i = 0; i < 16; ++i) m[i] = matrix[i];
    return true;
}

void uploadProjection(int width, int height) {
    float m[16];
    if (!orthoProjection(width, height, m)) return;
    glUseProgram(uiProgram);
    // The uniform's location is looked up again on every call.
    glUniformMatrix4fv(glGetUniformLocation(uiProgram, "projection"), 1, GL_FALSE, m);
}

void deleteShapeObjects() {
    if (uiVertexBuffer) glDeleteBuffers(1, &uiVertexBuffer);
    if (uiVertexArray) glDeleteVertexArrays(1, &uiVertexArray);
    if (uiProgram) glDeleteProgram(uiProgram);
    // Zeroed so a later call skips the deletes.
    uiVertexBuffer = uiVertexArray = uiProgram = 0;
}

}  // namespace vt
