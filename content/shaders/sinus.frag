// sinus.frag - the waved flag: its texture, shaded by the folds, in the current colour.
#version 110

uniform sampler2D flag;

varying vec2 uv;
varying vec3 normal;

void main() {
    vec3 n = normalize(normal);
    vec3 light = normalize(vec3(-0.35, 0.45, 1.0));
    float diffuse = max(dot(n, light), 0.0);
    // The 12th power as x^4 * x^8: pow() costs a logarithm and an exponential a pixel.
    float s = max(dot(reflect(-light, n), vec3(0.0, 0.0, 1.0)), 0.0);
    float s4 = s * s;
    s4 *= s4;
    float sheen = s4 * s4 * s4;
    vec4 texel = texture2D(flag, uv);
    vec3 colour = texel.rgb * gl_Color.rgb * (0.35 + 0.7 * diffuse) + vec3(0.12 * sheen);
    gl_FragColor = vec4(colour, gl_Color.a);
}
