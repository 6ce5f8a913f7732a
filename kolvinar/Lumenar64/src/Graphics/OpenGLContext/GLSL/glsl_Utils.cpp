/*
 * Helpers for building GL programs: they fix attribute locations, read compile and link results
 * with their logs, and make a whole rectangle program from two sources. createRectShaderProgram
 * runs these steps in the order the GL needs. The two status checks share one list of messages
 * already logged, so that a repeated error does not fill the log.
 */
#include "Graphics/OpenGLContext/GLSL/glsl_Utils.h"

#include <cstdio>
#include <string>
#include <vector>

#include "Graphics/OpenGLContext/ThreadedOpenGl/opengl_Wrapper.h"
#include "Graphics/OpenGLContext/opengl_Attributes.h"
#include "Log.h"

namespace glsl
{

namespace
{

// Each distinct message is logged once per process.
void logOnce(const char *what, const std::string &message)
{
    // Only the message is compared, not what, so the same text from a compile and a link is logged
    // once.
    static std::vector<std::string> logged;
    for (const std::string &m : logged)
        if (m == message)
            return;
    if (logged.size() < 64)
        logged.push_back(message);
    LOG(LOG_ERROR, "%s: %s", what, message.c_str());
}

} // namespace

// Must run before the program is linked, since a bound location takes effect at the next link. The
// GL accepts names that a shader does not use, so the edge attributes can be bound for every
// triangle program.
void Utils::locateAttributes(u32 program, bool bRect, bool bTextures)
{
    using opengl::FunctionWrapper;
    if (bRect)
    {
        FunctionWrapper::wrBindAttribLocation(program, opengl::rectAttrib::position,
                                              "aRectPosition");
        if (bTextures)
        {
            FunctionWrapper::wrBindAttribLocation(program, opengl::rectAttrib::texcoord0,
                                                  "aTexCoord0");
            FunctionWrapper::wrBindAttribLocation(program, opengl::rectAttrib::texcoord1,
                                                  "aTexCoord1");
        }
        return;
    }
    FunctionWrapper::wrBindAttribLocation(program, opengl::triangleAttrib::position, "aPosition");
    FunctionWrapper::wrBindAttribLocation(program, opengl::triangleAttrib::color, "aColor");
    FunctionWrapper::wrBindAttribLocation(program, opengl::triangleAttrib::numlights, "aNumLights");
    FunctionWrapper::wrBindAttribLocation(program, opengl::triangleAttrib::modify, "aModify");
    FunctionWrapper::wrBindAttribLocation(program, opengl::triangleAttrib::edgeX, "aEdgeX");
    FunctionWrapper::wrBindAttribLocation(program, opengl::triangleAttrib::edgeSlope, "aEdgeSlope");
    FunctionWrapper::wrBindAttribLocation(program, opengl::triangleAttrib::edgeY, "aEdgeY");
    FunctionWrapper::wrBindAttribLocation(program, opengl::triangleAttrib::edgeShade, "aEdgeShade");
    FunctionWrapper::wrBindAttribLocation(program, opengl::triangleAttrib::edgeShadeDx,
                                          "aEdgeShadeDx");
    FunctionWrapper::wrBindAttribLocation(program, opengl::triangleAttrib::edgeShadeDe,
                                          "aEdgeShadeDe");
    FunctionWrapper::wrBindAttribLocation(program, opengl::triangleAttrib::edgeShadeDy,
                                          "aEdgeShadeDy");
    if (bTextures)
        FunctionWrapper::wrBindAttribLocation(program, opengl::triangleAttrib::texcoord,
                                              "aTexCoord");
}

bool Utils::checkShaderCompileStatus(u32 shader)
{
    GLint status = GL_FALSE;
    opengl::FunctionWrapper::wrGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE)
        return true;
    GLint length = 0;
    opengl::FunctionWrapper::wrGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The buffer has at least one character, so there is room to write to even when the GL reports
    // no log.
    std::string log(length > 0 ? size_t(length) : 1u, '\0');
    opengl::FunctionWrapper::wrGetShaderInfoLog(shader, GLsizei(log.size()), nullptr, &log[0]);
    // Passing c_str() ends the message at its first NUL, so zero padding does not make equal logs
    // differ in logOnce.
    logOnce("shader compile error", log.c_str());
    return false;
}

// Serves programs linked from shaders and those loaded from a binary, as loading a binary sets the
// link status too. A failed program is left alive; deleting it is up to the caller.
bool Utils::checkProgramLinkStatus(u32 program)
{
    GLint status = GL_FALSE;
    opengl::FunctionWrapper::wrGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status == GL_TRUE)
        return true;
    GLint length = 0;
    opengl::FunctionWrapper::wrGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(length > 0 ? size_t(length) : 1u, '\0');
    opengl::FunctionWrapper::wrGetProgramInfoLog(program, GLsizei(log.size()), nullptr, &log[0]);
    logOnce("shader link error", log.c_str());
    return false;
}

void Utils::logErrorShader(u32 shaderType, const std::string &strShader)
{
    LOG(LOG_VERBOSE, "Error in %s shader", shaderType == GL_VERTEX_SHADER ? "vertex" : "fragment");
    // Long sources go out in pieces: 2000 characters give 800, 800 and 400, as substr stops at the
    // end of the text.
    const size_t maxPiece = 800;
    for (size_t pos = 0; pos < strShader.size(); pos += maxPiece)
        LOG(LOG_VERBOSE, "%s", strShader.substr(pos, maxPiece).c_str());
}

// Returns 0 when linking fails; otherwise the caller owns the program.
u32 Utils::createRectShaderProgram(const char *strVertex, const char *strFragment)
{
    using opengl::FunctionWrapper;
    GLuint vertexShader = FunctionWrapper::wrCreateShader(GL_VERTEX_SHADER);
    FunctionWrapper::wrShaderSource(vertexShader, 1, &strVertex, nullptr);
    FunctionWrapper::wrCompileShader(vertexShader);
    // A failed compile is logged but does not end the work: the link then fails as well, and the
    // clean-up is done in one place below.
    if (!checkShaderCompileStatus(vertexShader))
        logErrorShader(GL_VERTEX_SHADER, strVertex);

    GLuint fragmentShader = FunctionWrapper::wrCreateShader(GL_FRAGMENT_SHADER);
    FunctionWrapper::wrShaderSource(fragmentShader, 1, &strFragment, nullptr);
    FunctionWrapper::wrCompileShader(fragmentShader);
    if (!checkShaderCompileStatus(fragmentShader))
        logErrorShader(GL_FRAGMENT_SHADER, strFragment);

    GLuint program = FunctionWrapper::wrCreateProgram();
    locateAttributes(program, true, true);
    FunctionWrapper::wrAttachShader(program, vertexShader);
    FunctionWrapper::wrAttachShader(program, fragmentShader);
    FunctionWrapper::wrLinkProgram(program);
    // Shaders still attached are only marked for deletion and go when the program does, so their
    // names need not be kept.
    FunctionWrapper::wrDeleteShader(vertexShader);
    FunctionWrapper::wrDeleteShader(fragmentShader);
    if (!checkProgramLinkStatus(program))
    {
        FunctionWrapper::wrDeleteProgram(program);
        return 0;
    }
    return program;
}

} // namespace glsl
