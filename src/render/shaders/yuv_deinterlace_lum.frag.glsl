// As "yuv_lum", with the luminance of one field. Follows "video_planes".
void main() {
  float y = ScaledLuma(FieldLuma());
  fragColor = vec4(YuvToRgb(y, texture(uTex1, vTex1).r, texture(uTex2, vTex2).r), vColor.a);
}
