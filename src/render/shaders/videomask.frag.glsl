// A video's luminance as a mask: m = (Y - 0.0625) x 1.16438, inverted when
// asked; the colour is m grey and the alpha m times the vertex alpha.
//   pc[0].x  1 to invert, else 0
in vec4 vColor;
in vec2 vTex0;
uniform sampler2D uTex0;
uniform vec4 pc[1];
layout(location = 0) out vec4 fragColor;

void main() {
  float m = clamp((texture(uTex0, vTex0).r - 0.0625) * 1.16438, 0.0, 1.0);
  m = mix(m, 1.0 - m, pc[0].x);
  fragColor = vec4(m, m, m, m * vColor.a);
}
