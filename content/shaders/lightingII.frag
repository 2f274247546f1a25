// lightingII.frag - the GL lights 0 and 1 per pixel, over the bound texture and the
// current colour. Lights the program does not know are off (diffuse 0 by default).
#version 110

uniform sampler2D picture;

varying vec3 eyePosition;
varying vec3 eyeNormal;
varying vec2 uv;

vec3 shade(gl_LightSourceParameters light, vec3 n, vec3 toEye) {
    vec3 toLight = light.position.w == 0.0 ? light.position.xyz
                                           : light.position.xyz - eyePosition;
    toLight = normalize(toLight);
    float diffuse = max(dot(n, toLight), 0.0);
    // The 24th power by squaring: a software rasteriser pays for pow() as a logarithm
    // and an exponential per pixel and per light.
    float s = max(dot(reflect(-toLight, n), toEye), 0.0);
    float s2 = s * s;
    float s4 = s2 * s2;
    float s8 = s4 * s4;
    float specular = diffuse > 0.0 ? s8 * s8 * s8 : 0.0;
    return light.ambient.rgb + light.diffuse.rgb * diffuse + light.specular.rgb * (0.25 * specular);
}

void main() {
    vec3 n = normalize(eyeNormal);
    if (!gl_FrontFacing) n = -n;
    vec3 toEye = normalize(-eyePosition);
    vec3 light = gl_LightModel.ambient.rgb + shade(gl_LightSource[0], n, toEye) +
                 shade(gl_LightSource[1], n, toEye);
    vec4 texel = texture2D(picture, uv);
    gl_FragColor = vec4(texel.rgb * gl_Color.rgb * light, texel.a * gl_Color.a);
}
