// lightingII.vert - per-pixel lighting: hands the eye-space normal, and the ways to the eye
// and to lights 0 and 1, on to the fragments.
//
// The ways to the eye and to a positional light are affine in the position, so they
// interpolate exactly: worked out here, once a corner, they are what the fragments would
// work out from the interpolated position, at a fraction of a software rasteriser's cost.
#version 110

varying vec3 eyeNormal;
varying vec3 toEye;
varying vec3 toLight0;
varying vec3 toLight1;
varying vec2 uv;

vec3 wayToLight(gl_LightSourceParameters light, vec3 eyePosition) {
    return light.position.w == 0.0 ? light.position.xyz : light.position.xyz - eyePosition;
}

void main() {
    vec3 eyePosition = vec3(gl_ModelViewMatrix * gl_Vertex);
    eyeNormal = gl_NormalMatrix * gl_Normal;
    toEye = -eyePosition;
    toLight0 = wayToLight(gl_LightSource[0], eyePosition);
    toLight1 = wayToLight(gl_LightSource[1], eyePosition);
    uv = gl_MultiTexCoord0.xy;
    gl_FrontColor = gl_Color;
    gl_BackColor = gl_Color;
    gl_Position = ftransform();
}
