// glow.frag - the compose pass: a small glow over the scene, then the grade glow.vert
// worked out from the fade, stock and tint, rolled off by a shoulder where it lifts.
//
// Runs over the whole picture band every frame on a software rasteriser, where each pixel
// pays for every texture read and every instruction: two reads of the scene (and one of
// the film layer) and a few multiply-adds.
#version 110

uniform sampler2D scene;
uniform float ile;           // glow radius in texture units (0.001: about one texel)
#ifdef EDGE_SMOOTHING
// The scene drawn with one sample a pixel has stair steps along its edges: they are
// smoothed here, in the same pass, by reading the scene along each edge rather than
// across it. texel: the scene texture's texel, in texture units.
uniform vec2 texel;
#endif

varying vec2 uv;
varying float saturation;
varying vec3 gain;
varying vec3 offset;
varying float knee;
#ifdef FILM_LOOK
// The film look's full-picture layers, folded into this pass: the grain at 8 % over the
// picture, then the frame picture multiplied in, as the blended quads did them. Both
// come from one texel of the film layer made at loading for this grain image: the frame
// picture in rgb, the grain in alpha, as they fall on this pixel.
uniform sampler2D layer;
varying vec2 layerUv;
#endif
#if defined(FILM_LAYER) || defined(FILM_DIRECT)
// Making the film layer: the same quad, the frame picture and one grain image sampled
// where the compose pass would sample them. FILM_DIRECT reads them in the compose pass
// itself, at any picture size (the film layers are made at the classic picture's).
uniform sampler2D grain;
uniform sampler2D frame;
varying vec2 frameUv;
#endif

const vec3 lumaWeights = vec3(0.299, 0.587, 0.114);

void main() {
#ifdef FILM_LAYER
    gl_FragColor = vec4(texture2D(frame, frameUv).rgb, texture2D(grain, uv).r);
    return;
#endif
#ifdef EDGE_SMOOTHING
    // Four reads around the pixel, the glow's own among them, tell how the light falls
    // there: across an edge it changes, along it not. The way along is at right angles
    // to the change, as long as the change is short, and at most eight texels each way.
    vec2 reach = vec2(0.5 * ile);
    vec3 ne = texture2D(scene, uv + reach).rgb;
    float lumaNE = dot(ne, lumaWeights);
    float lumaNW = dot(texture2D(scene, uv + vec2(-reach.x, reach.y)).rgb, lumaWeights);
    float lumaSW = dot(texture2D(scene, uv - reach).rgb, lumaWeights);
    float lumaSE = dot(texture2D(scene, uv + vec2(reach.x, -reach.y)).rgb, lumaWeights);
    vec2 along = vec2(lumaNW + lumaNE - lumaSW - lumaSE, lumaNW + lumaSW - lumaNE - lumaSE);
    // A faint change is no edge: the lower bound keeps flat areas and noise as they are.
    float faint = max((lumaNW + lumaNE + lumaSW + lumaSE) * 0.03125, 0.0078125);
    along = clamp(along / (min(abs(along.x), abs(along.y)) + faint), -8.0, 8.0) * texel;
    // Two reads a sixth of that way on either side of the pixel: along a flat area they
    // are the pixel itself, along a stepped edge the mean of the steps.
    vec3 centre = 0.5 * (texture2D(scene, uv - along * (1.0 / 6.0)).rgb +
                         texture2D(scene, uv + along * (1.0 / 6.0)).rgb);
    // The glow's read is the first of the four: the light around the pixel.
    vec3 around = ne;
#else
    vec3 centre = texture2D(scene, uv).rgb;
    // Half the radius off on both axes, the linear filter averages the pixel with its
    // neighbours in one read: the light around it.
    vec3 around = texture2D(scene, uv + vec2(0.5 * ile)).rgb;
#endif
    // Half of the picture comes from that average, which softens the stair steps of the
    // scene's edges as a film print would; and in a soft halation only what is already
    // bright spills over its neighbours.
    vec3 colour = 0.5 * (centre + around) + 0.5 * max(around - 0.75, 0.0);

    // The compositor builds variants for the plain grades, which are most frames: FULL_COLOUR
    // where the stock keeps every colour (saturation 1), UNBENT where there is no shoulder
    // (knee 1). Each leaves out what is the identity there.
#ifdef FULL_COLOUR
    vec3 graded = colour;
#else
    vec3 graded = mix(vec3(dot(colour, lumaWeights)), colour, saturation);
#endif
    vec3 x = graded * gain + offset;
#ifndef UNBENT
    // Quadratic shoulder: the identity below the knee, bending to reach white with a flat
    // tangent at 2 - knee; with the knee at 1 it is the identity on 0..1.
    vec3 over = clamp(x - knee, 0.0, 2.0 * (1.0 - knee));
    x -= over * over / (4.0 * (1.0 - knee) + 0.0001);
#endif
    vec3 picture = clamp(x, 0.0, 1.0);
#ifdef FILM_LOOK
    vec4 film = texture2D(layer, layerUv);
    picture = mix(picture, vec3(film.a), 0.08) * film.rgb;
#endif
#ifdef FILM_DIRECT
    picture = mix(picture, vec3(texture2D(grain, uv).r), 0.08) * texture2D(frame, frameUv).rgb;
#endif
    gl_FragColor = vec4(picture, 1.0);
}
