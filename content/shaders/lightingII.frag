// lightingII.frag - the GL lights 0 and 1 per pixel, over the bound texture and the
// current colour. Lights the program does not know are off (diffuse 0 by default).
#version 110

uniform sampler2D picture;

varying vec3 eyeNormal;
varying vec3 toEye;
varying vec3 toLight0;
varying vec3 toLight1;
varying vec2 uv;

// n and e are unit vectors, ne their dot product; toLight need not be one.
vec3 shade(gl_LightSourceParameters light, vec3 toLight, vec3 n, vec3 e, float ne) {
    float inverseLength = inversesqrt(dot(toLight, toLight));
    float nl = dot(n, toLight) * inverseLength;
    float diffuse = max(nl, 0.0);
    // The mirror direction against the eye, reflect(-l, n) . e, is 2 (n.l)(n.e) - l.e.
    // The 24th power by squaring: a software rasteriser pays for pow() as a logarithm and
    // an exponential per pixel and per light.
    float s = max(2.0 * nl * ne - dot(toLight, e) * inverseLength, 0.0);
    float s2 = s * s;
    float s4 = s2 * s2;
    float s8 = s4 * s4;
    float specular = diffuse > 0.0 ? s8 * s8 * s8 : 0.0;
    return light.ambient.rgb + light.diffuse.rgb * diffuse + light.specular.rgb * (0.25 * specular);
}

void main() {
    vec3 n = normalize(eyeNormal);
    if (!gl_FrontFacing) n = -n;
    vec3 e = normalize(toEye);
    float ne = dot(n, e);
    vec3 light = gl_LightModel.ambient.rgb + shade(gl_LightSource[0], toLight0, n, e, ne) +
                 shade(gl_LightSource[1], toLight1, n, e, ne);
    vec4 texel = texture2D(picture, uv);
    gl_FragColor = vec4(texel.rgb * gl_Color.rgb * light, texel.a * gl_Color.a);
}
