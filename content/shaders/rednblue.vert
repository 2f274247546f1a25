// rednblue.vert - warm/cool shading of the blobs: eye-space geometry for the fragments.
#version 110

uniform vec3 LightPosition;   // eye space

varying vec3 eyePosition;
varying vec3 eyeNormal;
// Affine in the position, so it interpolates exactly: here once a corner rather than once
// a pixel.
varying vec3 toLight;

void main() {
    eyePosition = vec3(gl_ModelViewMatrix * gl_Vertex);
    eyeNormal = gl_NormalMatrix * gl_Normal;
    toLight = LightPosition - eyePosition;
    gl_Position = ftransform();
}
