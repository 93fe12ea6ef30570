// As "yuv_lum", keyed and colourised. Follows "video_planes".
void main() {
  float y = ScaledLuma(PlaneLuma());
  float U = texture(uTex1, vTex1).r;
  float V = texture(uTex2, vTex2).r;
  fragColor = vec4(Colourised(YuvToRgb(y, U, V), y), KeyedAlpha(U, V));
}
