// A video frame from its three planes (Y at full size, U and V at half),
// converted from studio-range BT.601 to RGB; alpha is the vertex alpha.
//   pc[0].x crv  pc[1].x cgv  pc[2].x cgu  pc[3].x cbu  pc[4].x scy
in vec4 vColor;
in vec2 vTex0;
in vec2 vTex1;
in vec2 vTex2;
uniform sampler2D uTex0;
uniform sampler2D uTex1;
uniform sampler2D uTex2;
uniform vec4 pc[5];
layout(location = 0) out vec4 fragColor;

void main() {
  float y = (texture(uTex0, vTex0).r - 0.0625) * pc[4].x;
  float u = texture(uTex1, vTex1).r - 0.5;
  float v = texture(uTex2, vTex2).r - 0.5;
  vec3 rgb = vec3(y + pc[0].x * v, y - pc[1].x * v - pc[2].x * u, y + pc[3].x * u);
  fragColor = vec4(clamp(rgb, 0.0, 1.0), vColor.a);
}
