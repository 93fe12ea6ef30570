// As "yuv_lum", with a colour key and colourising. A pixel whose chroma
// lies within the threshold t of the key's fades out as the square of its
// distance: alpha = (d / t)^2 x vertex alpha below t, the vertex alpha from
// t on. The distance is half the sum of the two chroma differences' sizes,
// so colours whose differences cancel are not taken for the key. The
// colour then moves toward 2 x luma x vertex colour by the degree.
//   pc[0..4].x  the conversion constants of "yuv_lum"
//   pc[6].zw    t and 1 / t (0 when t is 0)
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

void main() {
  float y = (texture(uTex0, vTex0).r - 0.0625) * pc[4].x;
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
