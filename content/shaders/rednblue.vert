// rednblue.vert - warm/cool shading of the blobs: eye-space geometry for the fragments.
#version 110

varying vec3 eyePosition;
varying vec3 eyeNormal;

void main() {
    eyePosition = vec3(gl_ModelViewMatrix * gl_Vertex);
    eyeNormal = gl_NormalMatrix * gl_Normal;
    gl_Position = ftransform();
}
