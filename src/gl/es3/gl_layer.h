// gl_layer.h - the legacy GL the show calls, carried out on OpenGL ES 3.0 / WebGL 2.
//
// gl/gl.h routes every legacy entry point the show uses through the kvgl functions
// below (the #defines at the end). In the driver flavour they call the driver's own
// entry point and nothing else; in the ES flavour they are emulated over ES 3.0: immediate
// mode emitted as vertex buffers, the matrix stacks, display lists recorded as command
// lists with their geometry in buffers, light and texture state handed to the programs as
// uniforms, mipmaps built here, GLSL 1.10 sources translated to GLSL ES 3.00 at load.
//
// The ES flavour is chosen before the GL context is made (glLayerUseEs), on the desktop
// by --gles, and is the only one in the web build. Threads: the main thread only, the
// one the context is current on.
#pragma once

// The flavour is chosen with glLayerUseEs (gl/flavour.h).

// ---- the entry points ------------------------------------------------------------------
void kvglBegin(GLenum mode);
void kvglEnd();
void kvglVertex2f(GLfloat x, GLfloat y);
void kvglVertex3f(GLfloat x, GLfloat y, GLfloat z);
void kvglVertex3fv(const GLfloat* v);
void kvglNormal3fv(const GLfloat* v);
void kvglTexCoord2f(GLfloat s, GLfloat t);
void kvglTexCoord2fv(const GLfloat* v);
void kvglTexCoord3fv(const GLfloat* v);
void kvglMultiTexCoord2f(GLenum unit, GLfloat s, GLfloat t);
void kvglColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
void kvglColor4fv(const GLfloat* v);
void kvglColor4ub(GLubyte r, GLubyte g, GLubyte b, GLubyte a);

void kvglMatrixMode(GLenum mode);
void kvglLoadIdentity();
void kvglPushMatrix();
void kvglPopMatrix();
void kvglTranslatef(GLfloat x, GLfloat y, GLfloat z);
void kvglRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z);
void kvglScalef(GLfloat x, GLfloat y, GLfloat z);
void kvglMultMatrixf(const GLfloat* m);
void kvgluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar);

void kvglLightfv(GLenum light, GLenum pname, const GLfloat* params);
void kvglMateriali(GLenum face, GLenum pname, GLint param);
void kvglColorMaterial(GLenum face, GLenum mode);
void kvglShadeModel(GLenum mode);
void kvglPolygonMode(GLenum face, GLenum mode);
void kvglLineWidth(GLfloat width);
void kvglHint(GLenum target, GLenum mode);
void kvglClearDepth(GLdouble depth);

GLuint kvglGenLists(GLsizei range);
void kvglNewList(GLuint list, GLenum mode);
void kvglEndList();
void kvglCallList(GLuint list);

void kvglPushAttrib(GLbitfield mask);
void kvglPopAttrib();
void kvglEnable(GLenum cap);
void kvglDisable(GLenum cap);
GLboolean kvglIsEnabled(GLenum cap);
void kvglGetIntegerv(GLenum pname, GLint* data);

void kvglActiveTexture(GLenum unit);
void kvglBindTexture(GLenum target, GLuint texture);
void kvglDeleteTextures(GLsizei n, const GLuint* textures);
void kvglTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                    GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels);
void kvglCopyTexImage2D(GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y,
                        GLsizei width, GLsizei height, GLint border);
void kvglGetTexImage(GLenum target, GLint level, GLenum format, GLenum type, void* pixels);
void kvglGetTexLevelParameteriv(GLenum target, GLint level, GLenum pname, GLint* params);
GLint kvgluBuild2DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height,
                          GLenum format, GLenum type, const void* data);
void kvglReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                    void* pixels);

GLhandleARB kvglCreateProgramObjectARB();
GLhandleARB kvglCreateShaderObjectARB(GLenum type);
void kvglShaderSourceARB(GLhandleARB shader, GLsizei count, const GLcharARB** strings,
                         const GLint* lengths);
void kvglCompileShaderARB(GLhandleARB shader);
void kvglAttachObjectARB(GLhandleARB program, GLhandleARB shader);
void kvglLinkProgramARB(GLhandleARB program);
void kvglGetObjectParameterivARB(GLhandleARB object, GLenum pname, GLint* params);
void kvglGetInfoLogARB(GLhandleARB object, GLsizei maxLength, GLsizei* length, GLcharARB* log);
void kvglUseProgramObjectARB(GLhandleARB program);
GLhandleARB kvglGetHandleARB(GLenum pname);
void kvglDeleteObjectARB(GLhandleARB object);
GLint kvglGetUniformLocationARB(GLhandleARB program, const GLcharARB* name);
void kvglUniform1iARB(GLint location, GLint v0);
void kvglUniform1fARB(GLint location, GLfloat v0);
void kvglUniform2fARB(GLint location, GLfloat v0, GLfloat v1);
void kvglUniform3fARB(GLint location, GLfloat v0, GLfloat v1, GLfloat v2);
void kvglUniform4fARB(GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3);

// The driver check: GLEW's answers in the driver flavour; the layer's own programs stand
// in for the ARB program extensions in the ES flavour.
unsigned kvglewInit();
GLboolean kvglewGetExtension(const char* name);
GLboolean kvglHasArbVertexProgram();
