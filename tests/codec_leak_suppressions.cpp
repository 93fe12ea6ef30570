// Leaks inside the video codec libraries that libheif decodes HEIF and
// AVIF pictures with (libdav1d, libaom, libde265) are theirs, not ours: a
// damaged AV1 stream makes libheif's dav1d plugin leave a 40-byte block
// behind (dav1d_send_data refuses the data it was to take over). The leak
// checker (AddressSanitizer's, and libFuzzer's after each input) is told
// to pass over blocks allocated there; our own leaks, and libheif's, are
// still found. Linked into the programs that decode damaged HEIF data.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdav1d.so\n"
         "leak:libaom.so\n"
         "leak:libde265.so\n";
}
