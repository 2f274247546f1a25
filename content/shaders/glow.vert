// glow.vert - the compose pass: the scene texture on the compose quad.
//
// The grade depends on the uniforms alone, so it is worked out here, once per corner of
// the quad, as one gain and one offset per channel (the values are the same at every
// corner, so what reaches a pixel is exactly them). The fragment program keeps only what
// depends on the picture.
#version 110

uniform float podzial;       // fade: 0 black, 1 the picture, above 1 burning to white (8: flash)
uniform float Alpha;         // stock: 1 full colour, 0.8 the film's look, 0 the tinted look
uniform float Alpha2;        // exposure of the tinted look
uniform vec3 AvgLuminance;   // tint of the tinted look; all zero means none

varying vec2 uv;
varying float saturation;    // how much colour survives the stock
varying vec3 gain;           // graded = saturated * gain + offset
varying vec3 offset;
#ifdef FILM_LOOK
varying vec2 frameUv;        // the frame picture's coordinates under this point
#endif

const vec3 lumaWeights = vec3(0.299, 0.587, 0.114);

void main() {
    uv = gl_MultiTexCoord0.xy;

    // Film stock: desaturate towards Alpha, warm and harden as Alpha leaves 1.
    saturation = clamp(Alpha, 0.0, 1.0);
    float stock = clamp((1.0 - Alpha) * 5.0, 0.0, 1.0);
    float contrast = 1.0 + 0.12 * stock;

    // The tinted look: a colour cast taken from AvgLuminance at unit brightness.
    vec3 tint = vec3(1.0);
    float tintLuma = dot(AvgLuminance, lumaWeights);
    if (tintLuma > 0.0001) tint = mix(vec3(1.0), AvgLuminance / tintLuma, 0.45);

    // Fade in and out below 1; above 1 the frame burns out, highlights first.
    float burn = max(podzial - 1.0, 0.0);
    vec3 after = tint * (Alpha2 * min(podzial, 1.0) * (1.0 + 0.6 * burn));

    // ((c * warm - 0.5) * contrast + 0.5) * after + burn * 0.12, as c * gain + offset.
    gain = mix(vec3(1.0), vec3(1.07, 1.0, 0.88), stock) * contrast * after;
    offset = 0.5 * (1.0 - contrast) * after + vec3(burn * 0.12);

#ifdef FILM_LOOK
    // The frame picture's quad lies parallel to the screen at depth 10, 22.5 wide and 23
    // high: where this corner lands on it, seen from the eye.
    vec4 eye = gl_ModelViewMatrix * gl_Vertex;
    frameUv = eye.xy * (10.0 / -eye.z) / vec2(22.5, 23.0) + 0.5;
#endif
    gl_Position = ftransform();
}
