// colorkey.frag - the bound texture with black keyed out; rgba.a is the card's opacity.
//
// The textures carry no alpha (every level is RGB), so the key works on brightness, with a
// narrow ramp so that filtered edges fade instead of fringing.
#version 110

uniform sampler2D card;
uniform vec4 rgba;

varying vec2 uv;

void main() {
    vec3 texel = texture2D(card, uv).rgb;
    float key = smoothstep(0.01, 0.08, max(texel.r, max(texel.g, texel.b)));
    gl_FragColor = vec4(texel, key * clamp(rgba.a, 0.0, 1.0));
}
