// gl_layer_names.h - the legacy names, routed through the layer (gl/es3/gl_layer.h).
// Included by gl/gl.h after the GL headers, so that their own names (some of them
// GLEW's macros) give way.
#pragma once

// Each name is undefined first: GLEW defines many of them as macros of its own.
#undef glBegin
// The macros here take no parameters, so a bare name, as when a function's address is taken, is
// replaced as well as a call. The kvgl functions name the driver's entry points themselves: where
// they are defined these macros must not be in force, or kvglBegin would call itself.
#define glBegin kvglBegin
#undef glEnd
#define glEnd kvglEnd
#undef glVertex2f
#define glVertex2f kvglVertex2f
#undef glVertex3f
#define glVertex3f kvglVertex3f
#undef glVertex3fv
#define glVertex3fv kvglVertex3fv
#undef glNormal3fv
#define glNormal3fv kvglNormal3fv
#undef glTexCoord2f
#define glTexCoord2f kvglTexCoord2f
#undef glTexCoord2fv
#define glTexCoord2fv kvglTexCoord2fv
#undef glTexCoord3fv
#define glTexCoord3fv kvglTexCoord3fv
#undef glMultiTexCoord2f
// In the ES flavour only GL_TEXTURE0 and GL_TEXTURE1 have an effect.
#define glMultiTexCoord2f kvglMultiTexCoord2f
#undef glColor4f
#define glColor4f kvglColor4f
#undef glColor4fv
#define glColor4fv kvglColor4fv
#undef glColor4ub
#define glColor4ub kvglColor4ub
#undef glMatrixMode
#define glMatrixMode kvglMatrixMode
#undef glLoadIdentity
#define glLoadIdentity kvglLoadIdentity
#undef glPushMatrix
#define glPushMatrix kvglPushMatrix
#undef glPopMatrix
#define glPopMatrix kvglPopMatrix
#undef glTranslatef
#define glTranslatef kvglTranslatef
#undef glRotatef
#define glRotatef kvglRotatef
#undef glScalef
#define glScalef kvglScalef
#undef glMultMatrixf
#define glMultMatrixf kvglMultMatrixf
#undef gluPerspective
// A GLU function, which ES has no counterpart for, so it goes through the layer like the GL names.
#define gluPerspective kvgluPerspective
#undef glLightfv
#define glLightfv kvglLightfv
#undef glMateriali
#define glMateriali kvglMateriali
#undef glColorMaterial
#define glColorMaterial kvglColorMaterial
#undef glShadeModel
#define glShadeModel kvglShadeModel
#undef glPolygonMode
#define glPolygonMode kvglPolygonMode
#undef glLineWidth
#define glLineWidth kvglLineWidth
#undef glHint
#define glHint kvglHint
#undef glClearDepth
// Takes a double as on the desktop, whereas ES 3.0 itself has only glClearDepthf with a float.
#define glClearDepth kvglClearDepth
#undef glGenLists
#define glGenLists kvglGenLists
#undef glNewList
#define glNewList kvglNewList
#undef glEndList
// In the ES flavour this is where a compiled list replaces the old one of its name.
#define glEndList kvglEndList
#undef glCallList
#define glCallList kvglCallList
#undef glPushAttrib
#define glPushAttrib kvglPushAttrib
#undef glPopAttrib
#define glPopAttrib kvglPopAttrib
#undef glEnable
// ES has this entry point too, but the call must still pass through the layer: display lists hold
// enable commands, and kvglCallList replays them through kvglEnable.
#define glEnable kvglEnable
#undef glDisable
#define glDisable kvglDisable
#undef glIsEnabled
#define glIsEnabled kvglIsEnabled
#undef glGetIntegerv
#define glGetIntegerv kvglGetIntegerv
#undef glActiveTexture
#define glActiveTexture kvglActiveTexture
#undef glBindTexture
// Routed for the same reason as glEnable: a texture bind can be part of a display list.
#define glBindTexture kvglBindTexture
#undef glDeleteTextures
#define glDeleteTextures kvglDeleteTextures
#undef glTexImage2D
#define glTexImage2D kvglTexImage2D
#undef glCopyTexImage2D
#define glCopyTexImage2D kvglCopyTexImage2D
#undef glGetTexImage
#define glGetTexImage kvglGetTexImage
#undef glGetTexLevelParameteriv
#define glGetTexLevelParameteriv kvglGetTexLevelParameteriv
#undef gluBuild2DMipmaps
#define gluBuild2DMipmaps kvgluBuild2DMipmaps
#undef glReadPixels
#define glReadPixels kvglReadPixels
#undef glCreateProgramObjectARB
#define glCreateProgramObjectARB kvglCreateProgramObjectARB
#undef glCreateShaderObjectARB
#define glCreateShaderObjectARB kvglCreateShaderObjectARB
#undef glShaderSourceARB
#define glShaderSourceARB kvglShaderSourceARB
#undef glCompileShaderARB
#define glCompileShaderARB kvglCompileShaderARB
#undef glAttachObjectARB
#define glAttachObjectARB kvglAttachObjectARB
#undef glLinkProgramARB
#define glLinkProgramARB kvglLinkProgramARB
#undef glGetObjectParameterivARB
#define glGetObjectParameterivARB kvglGetObjectParameterivARB
#undef glGetInfoLogARB
#define glGetInfoLogARB kvglGetInfoLogARB
#undef glUseProgramObjectARB
#define glUseProgramObjectARB kvglUseProgramObjectARB
#undef glGetHandleARB
#define glGetHandleARB kvglGetHandleARB
#undef glDeleteObjectARB
#define glDeleteObjectARB kvglDeleteObjectARB
#undef glGetUniformLocationARB
#define glGetUniformLocationARB kvglGetUniformLocationARB
#undef glUniform1iARB
#define glUniform1iARB kvglUniform1iARB
#undef glUniform1fARB
#define glUniform1fARB kvglUniform1fARB
#undef glUniform2fARB
#define glUniform2fARB kvglUniform2fARB
#undef glUniform3fARB
#define glUniform3fARB kvglUniform3fARB
#undef glUniform4fARB
#define glUniform4fARB kvglUniform4fARB
#undef glewInit
// In the web build this returns 0, which equals the GLEW_OK of gl_legacy_es.h, so the usual test
// of the result passes there without GLEW.
#define glewInit kvglewInit
#undef glewGetExtension
// In the ES flavour this is true for three names only: the ARB vertex program, fragment program
// and shader objects extensions.
#define glewGetExtension kvglewGetExtension
#undef GLEW_ARB_vertex_program
// Used as a plain value, without parentheses, so the macro supplies the call itself. It works in
// an expression at run time but not in an #if.
#define GLEW_ARB_vertex_program kvglHasArbVertexProgram()
