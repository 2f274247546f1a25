// flavour.h - which GL carries out the show's calls, and what the window backends tell the
// GLES 3 layer (gl/es3/) of their context. On Windows, where the show always calls the
// driver's own GL, these are nothing (gl/win32/flavour.cpp).
//
// Threads: the main thread only, the one the context is current on.
#pragma once

// The GL the show calls is carried out by the driver itself (false, the default) or by the
// GLES 3 layer over an ES 3.0 context (true; always so in the web build). Chosen before
// createGlContext (window/window.h).
void glLayerUseEs(bool es);
bool glLayerEs();

// A context has just been made current: the layer loads the entry points it calls.
void glLayerContextCurrent();
// The layer forgets what it made in a context that is gone.
void glLayerContextLost();
