// driver.cpp - the driver check shared by the show and the offline renderer.
#include "app/driver.h"

#include "gl/gl.h"

bool driverHasArbPrograms() {
    glewInit();  // the result says nothing the two checks below do not
    return GLEW_ARB_vertex_program && glewGetExtension("GL_ARB_fragment_program");
}
