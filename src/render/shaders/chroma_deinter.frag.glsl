// "chromakey" on the luminance of one field (see "yuv_deinterlace_lum").
//   pc[0..4].x  the conversion constants of "yuv_lum"
//   pc[5].xy    luminance texture height and its inverse
//   pc[6]       field offsets (xy), t and 1 / t (zw)
//   pc[7].xyz   colourise degree, key U, key V
in vec4 vColor;
in vec2 vTex0;
in vec2 vTex1;
in vec2 vTex2;
uniform sampler2D uTex0;
uniform sampler2D uTex1;
uniform sampler2D uTex2;
uniform vec4 pc[8];
layout(location = 0) out vec4 fragColor;

float FieldLuma() {
  float l = vTex0.y * pc[5].x + pc[6].y;
  float k = floor(l / 2.0);
  float w = (l - (2.0 * k + 0.5)) / 2.0;
  float below = texture(uTex0, vec2(vTex0.x, (2.0 * k + 2.5 + pc[6].x) * pc[5].y)).r;
  float above = texture(uTex0, vec2(vTex0.x, (2.0 * k + 0.5 + pc[6].x) * pc[5].y)).r;
  return w * below + (1.0 - w) * above;
}

void main() {
  float y = (FieldLuma() - 0.0625) * pc[4].x;
  float U = texture(uTex1, vTex1).r;
  float V = texture(uTex2, vTex2).r;
  float u = U - 0.5;
  float v = V - 0.5;
  vec3 rgb = clamp(vec3(y + pc[0].x * v, y - pc[1].x * v - pc[2].x * u, y + pc[3].x * u), 0.0, 1.0);
  float d = (abs(V - pc[7].z) + abs(U - pc[7].y)) / 2.0;
  float keyed = d * pc[6].w;
  float alpha = d >= pc[6].z ? vColor.a : keyed * keyed * vColor.a;
  rgb += pc[7].x * (2.0 * clamp(y, 0.0, 1.0) * vColor.rgb - rgb);
  fragColor = vec4(clamp(rgb, 0.0, 1.0), alpha);
}
