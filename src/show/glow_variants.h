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

static const char* const glowVariants[] = {glowFilmLook,   glowFilmLookUnbent,   glowPlainUnbent,
                                           glowFilmDirect, glowFilmDirectUnbent, glowFilmLayer};
