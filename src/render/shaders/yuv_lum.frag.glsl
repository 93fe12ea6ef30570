// A video frame from its planes; alpha is the vertex alpha. Follows
// "video_planes".
void main() {
  float y = ScaledLuma(PlaneLuma());
  fragColor = vec4(YuvToRgb(y, texture(uTex1, vTex1).r, texture(uTex2, vTex2).r), vColor.a);
}
