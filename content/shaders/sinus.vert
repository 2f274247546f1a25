// sinus.vert - waves the flag plate: travelling waves along x, growing away from the pole.
#version 110

uniform float time;   // the film clock: 10 units a second

varying vec2 uv;
varying vec3 normal;

void main() {
    vec4 p = gl_Vertex;
    // The plate spans x -53..54; the left edge hangs on the pole and barely moves.
    float reach = clamp((p.x + 53.0) / 107.0, 0.0, 1.0);
    float amplitude = 0.6 + 4.4 * reach;
    float phaseX = 0.11 * p.x - 0.45 * time;
    float phaseY = 0.07 * p.y - 0.3 * time + 0.04 * p.x;
    float wave = sin(phaseX) + 0.35 * sin(phaseY);
    p.z += amplitude * wave;
    p.y += 0.8 * reach * sin(phaseX * 0.5);

    // Slope of the displaced face, for shading; rim triangles keep their own normal.
    float dzdx = amplitude * 0.11 * cos(phaseX) + 4.4 / 107.0 * wave +
                 amplitude * 0.35 * 0.04 * cos(phaseY);
    float dzdy = amplitude * 0.35 * 0.07 * cos(phaseY);
    vec3 n = gl_Normal;
    if (abs(n.z) > 0.5) n = normalize(vec3(-dzdx, -dzdy, 1.0)) * sign(n.z);
    normal = gl_NormalMatrix * n;

    uv = gl_MultiTexCoord0.xy;
    gl_FrontColor = gl_Color;
    gl_Position = gl_ModelViewProjectionMatrix * p;
}
