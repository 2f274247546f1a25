// gl.h - the one way code above the platform layer gets OpenGL: GL 1.x, GLU and the ARB
// extension declarations (loaded through GLEW).
#pragma once

#include <GL/glew.h>
#include <GL/glu.h>
