// rednblue.frag - Gooch warm/cool shading: lit sides go warm, turned-away sides go cool.
//
// CoolColor arrives as (-4, 0, 1.16): the tones are clamped to displayable colours, which
// makes the cool tone a clean blue against the red warm tone.
#version 110

uniform vec3 LightPosition;   // eye space
uniform float DiffuseWarm;
uniform float DiffuseCool;
uniform vec3 CoolColor;
uniform vec3 WarmColor;
uniform vec3 SurfaceColor;

varying vec3 eyePosition;
varying vec3 eyeNormal;

void main() {
    // Whatever way the normals were built, shade the side that faces the viewer.
    vec3 n = faceforward(normalize(eyeNormal), eyePosition, normalize(eyeNormal));
    vec3 toLight = LightPosition - eyePosition;
    toLight = length(toLight) > 0.0001 ? normalize(toLight) : vec3(0.0, 0.0, 1.0);
    vec3 toEye = normalize(-eyePosition);

    vec3 cool = clamp(CoolColor + DiffuseCool * SurfaceColor, 0.0, 1.0);
    vec3 warm = clamp(WarmColor + DiffuseWarm * SurfaceColor, 0.0, 1.0);
    float towardsLight = 0.5 * (dot(n, toLight) + 1.0);
    vec3 colour = mix(cool, warm, towardsLight);
    // The 32nd power as five squarings: pow() costs a logarithm and an exponential a pixel.
    float highlight = max(dot(reflect(-toLight, n), toEye), 0.0);
    highlight *= highlight;
    highlight *= highlight;
    highlight *= highlight;
    highlight *= highlight;
    highlight *= highlight;
    gl_FragColor = vec4(min(colour + vec3(0.6 * highlight), 1.0), 1.0);
}
