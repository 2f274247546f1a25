// edge_smoothing.h - smooth edges where the scene is drawn with one sample a pixel. A
// software rasteriser pays for every sample, and the live show gives its multisampling up
// there; the compose pass then smooths the scene's stair steps itself, in the same pass,
// with twins of its glow program that read the scene along each edge (glow.frag's
// EDGE_SMOOTHING). A few more reads a pixel of the band, where a second pass or more
// samples would cost a whole pass.
// Main thread only, GL context current (edgesSmoothed, antialiasingName: any thread).
#pragma once

#include <string>

#include "assets/archive.h"
#include "assets/shader.h"
#include "show/scene_samples.h"

// A variant's defines (null: the plain program) with the edges smoothed.
std::string withEdgeSmoothing(const char* defines);

// The twins, each beside the variant of the compose pass it stands in for.
struct EdgeSmoothing {
    static constexpr int variantsMax = 8;
    const ShaderProgram* of[variantsMax] = {};
    ShaderProgram twin[variantsMax];
    int count = 0;
};

// Loading: the twin of `variant`, built from glow.vert and glow.frag with `defines` and
// the edges smoothed; null when the table is full. The caller sets its texture units as
// it does the variant's.
ShaderProgram* makeEdgeSmoothingTwin(EdgeSmoothing* smoothing, const ShaderProgram* variant,
                                     Archive* archive, const char* defines);
// The twin that stands in for `variant`: null when none was made or it did not link.
ShaderProgram* edgeSmoothingTwin(EdgeSmoothing& smoothing, const ShaderProgram* variant);
// With the twin in use: the side of the scene texture it reads, in texels.
void setEdgeSmoothingTexel(ShaderProgram& twin, int sceneSide);
// Whether a compose pass smooths the edges: when the show asks for it and the scene was
// drawn with one sample a pixel (more samples have smoothed them already).
bool edgesSmoothed(bool asked, const SceneSampling& drawn);
// The scene's anti-aliasing as the frame statistics name it: "none", "edge smoothing",
// "4x multisampling", "16 samples (4x multisampling at 2x the side)" ...
std::string antialiasingName(const SceneSampling& drawn, bool smoothed);
