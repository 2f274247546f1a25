// colorkey.vert - cards drawn with their black keyed out.
#version 110

varying vec2 uv;

void main() {
    uv = gl_MultiTexCoord0.xy;
    gl_Position = ftransform();
}
