// edge_smoothing.cpp - see edge_smoothing.h.
#include "show/edge_smoothing.h"

std::string withEdgeSmoothing(const char* defines) {
    // The directive is glued straight onto the caller's text, so non-empty defines must end with a
    // newline for it to start a line of its own.
    return std::string(defines ? defines : "") + "#define EDGE_SMOOTHING\n";
}

ShaderProgram* makeEdgeSmoothingTwin(EdgeSmoothing* smoothing, const ShaderProgram* variant,
                                     Archive* archive, const char* defines) {
    if (smoothing->count >= EdgeSmoothing::variantsMax) return nullptr;
    ShaderProgram* twin = &smoothing->twin[smoothing->count];
    // The key is the variant's address, so the variant must stay where it is for edgeSmoothingTwin
    // to find it. The slot is taken before the build, and a twin that fails to link keeps it.
    smoothing->of[smoothing->count++] = variant;
    *twin = ShaderProgram();
    twin->create("glow.vert", "glow.frag", archive, withEdgeSmoothing(defines).c_str());
    return twin;
}

ShaderProgram* edgeSmoothingTwin(EdgeSmoothing& smoothing, const ShaderProgram* variant) {
    // An unlinked twin gives null just as an unknown variant does, so callers need only one check.
    for (int k = 0; k < smoothing.count; ++k)
        if (smoothing.of[k] == variant)
            return smoothing.twin[k].linked() ? &smoothing.twin[k] : nullptr;
    return nullptr;
}

void setEdgeSmoothingTexel(ShaderProgram& twin, int sceneSide) {
    // A side of 1024 gives a step of 1/1024 in texture coordinates; zero or less gives 0 instead
    // of a division by zero.
    const double texel = sceneSide > 0 ? 1.0 / sceneSide : 0.0;
    twin.setUniform("texel", 2, texel, texel);
}

bool edgesSmoothed(bool asked, const SceneSampling& drawn) {
    return asked && samplesPerPixel(drawn) <= 1;
}

std::string antialiasingName(const SceneSampling& drawn, bool smoothed) {
    const int samples = samplesPerPixel(drawn);
    if (samples <= 1) return smoothed ? "edge smoothing" : "none";
    const std::string multisampled = std::to_string(drawn.multisample) + "x multisampling";
    if (drawn.supersample <= 1) return multisampled;
    const std::string side = std::to_string(drawn.supersample) + "x the side";
    // Multisample 1 at supersample 2 reads "4 samples (drawn at 2x the side)".
    if (drawn.multisample <= 1) return std::to_string(samples) + " samples (drawn at " + side + ")";
    return std::to_string(samples) + " samples (" + multisampled + " at " + side + ")";
}
