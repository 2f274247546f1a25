// rednblue.frag - Gooch warm/cool shading: lit sides go warm, turned-away sides go cool.
//
// CoolColor arrives as (-4, 0, 1.16): the tones are clamped to displayable colours, which
// makes the cool tone a clean blue against the red warm tone.
#version 110

uniform float DiffuseWarm;
uniform float DiffuseCool;
uniform vec3 CoolColor;
uniform vec3 WarmColor;
uniform vec3 SurfaceColor;

varying vec3 eyePosition;
varying vec3 eyeNormal;
varying vec3 toLight;         // to LightPosition, eye space

void main() {
    // Whatever way the normals were built, shade the side that faces the viewer.
    vec3 n = faceforward(normalize(eyeNormal), eyePosition, normalize(eyeNormal));
    vec3 l = length(toLight) > 0.0001 ? normalize(toLight) : vec3(0.0, 0.0, 1.0);
    vec3 toEye = normalize(-eyePosition);

    vec3 cool = clamp(CoolColor + DiffuseCool * SurfaceColor, 0.0, 1.0);
    vec3 warm = clamp(WarmColor + DiffuseWarm * SurfaceColor, 0.0, 1.0);
    float towardsLight = 0.5 * (dot(n, l) + 1.0);
    vec3 colour = mix(cool, warm, towardsLight);
    // A broad highlight from the half vector, to the 12th power (x^4 * x^8: pow() costs a
    // logarithm and an exponential a pixel). The surface is a marching-cubes mesh whose
    // normals turn in steps from one thin triangle to the next; a tight mirror highlight
    // breaks up along those steps into streaks, a broad one spans them.
    float highlight = max(dot(normalize(l + toEye), n), 0.0);
    float h2 = highlight * highlight;
    float h4 = h2 * h2;
    highlight = h4 * h4 * h4;
    gl_FragColor = vec4(min(colour + vec3(0.45 * highlight), 1.0), 1.0);
}
