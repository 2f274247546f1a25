// lightingII.vert - per-pixel lighting: hands eye-space position and normal on.
#version 110

varying vec3 eyePosition;
varying vec3 eyeNormal;
varying vec2 uv;

void main() {
    eyePosition = vec3(gl_ModelViewMatrix * gl_Vertex);
    eyeNormal = gl_NormalMatrix * gl_Normal;
    uv = gl_MultiTexCoord0.xy;
    gl_FrontColor = gl_Color;
    gl_BackColor = gl_Color;
    gl_Position = ftransform();
}
