// glow.frag - the compose pass: fade, film-stock grade and a small glow over the scene.
//
// Runs over the whole screen every frame on a software rasteriser, so it stays at five
// texture taps and straight-line arithmetic.
#version 110

uniform sampler2D scene;
uniform float ile;           // glow radius in texture units (0.001: about one texel)
uniform float podzial;       // fade: 0 black, 1 the picture, above 1 burning to white (8: flash)
uniform float Alpha;         // stock: 1 full colour, 0.8 the film's look, 0 the tinted look
uniform float Alpha2;        // exposure of the tinted look
uniform vec3 AvgLuminance;   // tint of the tinted look; all zero means none

varying vec2 uv;

const vec3 lumaWeights = vec3(0.299, 0.587, 0.114);

void main() {
    vec3 centre = texture2D(scene, uv).rgb;
    vec3 around = texture2D(scene, uv + vec2(ile, ile)).rgb +
                  texture2D(scene, uv + vec2(-ile, ile)).rgb +
                  texture2D(scene, uv + vec2(ile, -ile)).rgb +
                  texture2D(scene, uv + vec2(-ile, -ile)).rgb;
    around *= 0.25;
    // Soft halation: only what is already bright spills over its neighbours.
    vec3 colour = centre + 0.5 * max(around - 0.75, 0.0);

    // Film stock: desaturate towards Alpha, warm and harden as Alpha leaves 1.
    float luma = dot(colour, lumaWeights);
    vec3 graded = mix(vec3(luma), colour, clamp(Alpha, 0.0, 1.0));
    float stock = clamp((1.0 - Alpha) * 5.0, 0.0, 1.0);
    graded *= mix(vec3(1.0), vec3(1.07, 1.0, 0.88), stock);
    graded = (graded - 0.5) * (1.0 + 0.12 * stock) + 0.5;

    // The tinted look: a colour cast taken from AvgLuminance at unit brightness.
    float tintLuma = dot(AvgLuminance, lumaWeights);
    if (tintLuma > 0.0001)
        graded *= mix(vec3(1.0), AvgLuminance / tintLuma, 0.45);
    graded *= Alpha2;

    // Fade in and out below 1; above 1 the frame burns out, highlights first.
    vec3 faded = graded * min(podzial, 1.0);
    float burn = max(podzial - 1.0, 0.0);
    faded = faded * (1.0 + 0.6 * burn) + vec3(burn * 0.12);

    gl_FragColor = vec4(clamp(faded, 0.0, 1.0), 1.0);
}
