// "chromakey" on the luminance of one field. Follows "video_planes".
void main() {
  float y = ScaledLuma(FieldLuma());
  float U = texture(uTex1, vTex1).r;
  float V = texture(uTex2, vTex2).r;
  fragColor = vec4(Colourised(YuvToRgb(y, U, V), y), KeyedAlpha(U, V));
}
