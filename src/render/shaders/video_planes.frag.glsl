// What the video shaders share, put in front of each of them: a frame's
// three planes (Y at full size, U and V at half), their conversion from
// studio-range BT.601, one field's luminance, the colour key and
// colourising. Constants:
//   pc[0..4].x  crv, cgv, cgu, cbu and the luma scale
//   pc[5].xy    luminance texture height and its inverse
//   pc[6]       field offsets (xy): (0, 0) keeps the even lines, (1, -1)
//               the odd; key threshold t and 1 / t, 0 when t is 0 (zw)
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

float PlaneLuma() { return texture(uTex0, vTex0).r; }

// The luminance of one field: the lines of the other are interpolated
// between their neighbours, so combing of interlaced frames disappears.
float FieldLuma() {
  float l = vTex0.y * pc[5].x + pc[6].y;
  float k = floor(l / 2.0);
  float w = (l - (2.0 * k + 0.5)) / 2.0;
  float below = texture(uTex0, vec2(vTex0.x, (2.0 * k + 2.5 + pc[6].x) * pc[5].y)).r;
  float above = texture(uTex0, vec2(vTex0.x, (2.0 * k + 0.5 + pc[6].x) * pc[5].y)).r;
  return w * below + (1.0 - w) * above;
}

float ScaledLuma(float Y) { return (Y - 0.0625) * pc[4].x; }

vec3 YuvToRgb(float y, float U, float V) {
  float u = U - 0.5;
  float v = V - 0.5;
  return clamp(vec3(y + pc[0].x * v, y - pc[1].x * v - pc[2].x * u, y + pc[3].x * u), 0.0, 1.0);
}

// A pixel whose chroma lies within the threshold t of the key's fades out
// as the square of its distance. The distance is half the sum of the two
// chroma differences' sizes, so colours whose differences cancel are not
// taken for the key.
float KeyedAlpha(float U, float V) {
  float d = (abs(V - pc[7].z) + abs(U - pc[7].y)) / 2.0;
  float keyed = d * pc[6].w;
  return d >= pc[6].z ? vColor.a : keyed * keyed * vColor.a;
}

// The colour moved toward 2 x luma x vertex colour by the degree.
vec3 Colourised(vec3 rgb, float y) {
  return clamp(rgb + pc[7].x * (2.0 * clamp(y, 0.0, 1.0) * vColor.rgb - rgb), 0.0, 1.0);
}
