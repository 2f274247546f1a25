// glow.vert - the compose pass: the scene texture on the compose quad.
//
// The grade depends on the uniforms alone, so it is worked out here, once per corner of
// the quad, as one gain and one offset per channel and the knee of the shoulder (the
// values are the same at every corner, so what reaches a pixel is exactly them). The
// fragment program keeps only what depends on the picture.
#version 110

uniform float podzial;       // fade: 0 black, 1 the picture, above 1 burning to white (8: flash)
uniform float Alpha;         // stock: 1 full colour, 0.8 the film's look, 0 the tinted look
uniform float Alpha2;        // exposure of the tinted look
uniform vec3 AvgLuminance;   // tint of the tinted look; all zero means none

varying vec2 uv;
varying float saturation;    // how much colour survives the stock
varying vec3 gain;           // graded = saturated * gain + offset
varying vec3 offset;
varying float knee;          // where the shoulder starts; 1 is no shoulder at all
#ifdef FILM_LOOK
uniform vec2 band;           // the film layer's rows: the first of the picture, and how many
varying vec2 layerUv;        // the film layer's coordinates under this point
#endif
#if defined(FILM_LAYER) || defined(FILM_DIRECT)
varying vec2 frameUv;        // the frame picture's coordinates under this point
#endif

const vec3 lumaWeights = vec3(0.299, 0.587, 0.114);

void main() {
    uv = gl_MultiTexCoord0.xy;

    // Film stock: desaturate towards Alpha, warm and harden as Alpha leaves 1.
    saturation = clamp(Alpha, 0.0, 1.0);
    float stock = clamp((1.0 - Alpha) * 5.0, 0.0, 1.0);
    float contrast = 1.0 + 0.12 * stock;

    // The tinted look: a colour cast taken from AvgLuminance, scaled so that its
    // strongest channel lifts by a tenth at most; a stronger cast would clip that
    // channel over every light surface.
    vec3 tint = vec3(1.0);
    float tintLuma = dot(AvgLuminance, lumaWeights);
    if (tintLuma > 0.0001) {
        tint = mix(vec3(1.0), AvgLuminance / tintLuma, 0.45);
        tint *= 1.1 / max(tint.r, max(tint.g, tint.b));
    }

    // Fade in and out below 1. Above 1 the frame flashes: the level falls from 8 by 0.02
    // a tick, and the flash follows the fourth power of what is left of it, so the
    // first half second is a white-out, the next cut of the camera reads through a
    // bright haze, and the last seconds of the fall are a normal picture again.
    float burn = clamp((podzial - 1.0) / 7.0, 0.0, 1.0);
    float burn2 = burn * burn;
    float flash = burn2 * burn2;
    vec3 after = tint * (Alpha2 * min(podzial, 1.0) * (1.0 + 3.0 * flash));

    // ((c * warm - 0.5) * contrast + 0.5) * after + lift, as c * gain + offset.
    gain = mix(vec3(1.0), vec3(1.07, 1.0, 0.88), stock) * contrast * after;
    offset = 0.5 * (1.0 - contrast) * after + vec3(0.75 * flash);

    // The tinted look and the flash lift the picture past white: a shoulder rolls the
    // light parts off instead of cutting them flat. The plain looks keep no shoulder.
    float lifted = tintLuma > 0.0001 ? 1.0 : min(burn * 40.0, 1.0);
    knee = 1.0 - 0.4 * lifted;

#if defined(FILM_LAYER) || defined(FILM_DIRECT)
    // The frame picture's quad lies parallel to the screen at depth 10, 22.5 wide and 23
    // high: where this corner lands on it, seen from the eye.
    vec4 eye = gl_ModelViewMatrix * gl_Vertex;
    frameUv = eye.xy * (10.0 / -eye.z) / vec2(22.5, 23.0) + 0.5;
#endif
    gl_Position = ftransform();
#ifdef FILM_LOOK
    // The quad is parallel to the screen, so the layer's coordinates, affine on the
    // screen, interpolate exactly: a pixel's centre lands on its own texel's centre.
    vec2 window = (gl_Position.xy / gl_Position.w * 0.5 + 0.5) * vec2(1024.0, 768.0);
    layerUv = vec2(window.x / 1024.0, (window.y - band.x) / band.y);
#endif
}
