// glow.vert - the compose pass: the scene texture on the compose quad.
#version 110

varying vec2 uv;

void main() {
    uv = gl_MultiTexCoord0.xy;
    gl_Position = ftransform();
}
