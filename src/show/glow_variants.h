// glow_variants.h - the glow program's variants: the lines each puts after the #version
// line of glow.vert and glow.frag (ShaderProgram::create's `defines`). The plain program
// has none. Listed here so that the tests build and check every variant the show does.
#pragma once

static const char* const glowFilmLook = "#define FILM_LOOK\n";
static const char* const glowFilmLookUnbent = "#define FILM_LOOK\n#define UNBENT\n";
static const char* const glowPlainUnbent = "#define FULL_COLOUR\n#define UNBENT\n";
static const char* const glowFilmDirect = "#define FILM_DIRECT\n";
static const char* const glowFilmDirectUnbent = "#define FILM_DIRECT\n#define UNBENT\n";
static const char* const glowFilmLayer = "#define FILM_LAYER\n";

// The compose pass's twins that smooth the scene's edges (edge_smoothing.h): each of the
// above but the film layer's maker with EDGE_SMOOTHING, and the plain program's.
static const char* const glowEdgeSmoothing = "#define EDGE_SMOOTHING\n";
static const char* const glowFilmLookSmoothed = "#define FILM_LOOK\n#define EDGE_SMOOTHING\n";
static const char* const glowFilmLookUnbentSmoothed =
    "#define FILM_LOOK\n#define UNBENT\n#define EDGE_SMOOTHING\n";
static const char* const glowPlainUnbentSmoothed =
    "#define FULL_COLOUR\n#define UNBENT\n#define EDGE_SMOOTHING\n";
static const char* const glowFilmDirectSmoothed = "#define FILM_DIRECT\n#define EDGE_SMOOTHING\n";
static const char* const glowFilmDirectUnbentSmoothed =
    "#define FILM_DIRECT\n#define UNBENT\n#define EDGE_SMOOTHING\n";

static const char* const glowVariants[] = {glowFilmLook,
                                           glowFilmLookUnbent,
                                           glowPlainUnbent,
                                           glowFilmDirect,
                                           glowFilmDirectUnbent,
                                           glowFilmLayer,
                                           glowEdgeSmoothing,
                                           glowFilmLookSmoothed,
                                           glowFilmLookUnbentSmoothed,
                                           glowPlainUnbentSmoothed,
                                           glowFilmDirectSmoothed,
                                           glowFilmDirectUnbentSmoothed};
