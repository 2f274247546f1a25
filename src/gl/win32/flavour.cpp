// flavour.cpp - Windows draws with the driver's own GL: there is no GLES 3 layer beneath
// gl.h here, and nothing for it to be told.
#include "gl/flavour.h"

void glLayerUseEs(bool) {}
bool glLayerEs() { return false; }
void glLayerContextCurrent() {}
void glLayerContextLost() {}
