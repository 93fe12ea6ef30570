#extension GL_ARB_derivative_control : require
// Unsharp masking as unsharp.frag does it (each channel's difference from a
// 3 x 3 binomial blur, weights 1-2-1 both ways, added back scaled by the
// amount where it reaches the threshold; alpha kept), reading every texel
// once. A 2 x 2 quad of fragments needs the 4 x 4 texels around it; each
// fragment fetches the 2 x 2 block on its own corner of that square (its
// texel and the three beyond it, away from its partners) and takes the rest
// from its partners through fine derivatives, which hold the difference of
// a value between the two fragments of a quad row (dFdxFine) or column
// (dFdyFine). First the column sums of the vertical 1-2-1 are completed with
// the vertical partner's two texels, then the horizontal 1-2-1 with the
// horizontal partner's middle column. The target is drawn texel for pixel,
// so the partner's texel is one step away; fetches stay inside the texture,
// as clamped linear sampling did.
//   pc[1].x   threshold
//   pc[2].x   amount
in vec4 vColor;
in vec2 vTex0;
uniform sampler2D uTex0;
uniform vec4 pc[3];
layout(location = 0) out vec4 fragColor;

// The value of the partner across the quad row or column: the derivative is
// the second fragment's value less the first one's.
vec3 Partner(vec3 own, vec3 derivative, bool first) { return first ? own + derivative : own - derivative; }

void main() {
  ivec2 size = textureSize(uTex0, 0);
  ivec2 texel = ivec2(floor(vTex0 * vec2(size)));
  bool left = (int(gl_FragCoord.x) & 1) == 0;
  bool low = (int(gl_FragCoord.y) & 1) == 0;
  // The texel step towards each partner, whichever way the target is turned.
  vec2 step2 = vec2(dFdxFine(float(texel.x)), dFdyFine(float(texel.y)));
  ivec2 toPartner = ivec2(left ? step2.x : -step2.x, low ? step2.y : -step2.y);
  ivec2 last = size - 1;
  vec4 own = texelFetch(uTex0, texel, 0);
  vec3 side = texelFetch(uTex0, clamp(texel - ivec2(toPartner.x, 0), ivec2(0), last), 0).rgb;
  vec3 above = texelFetch(uTex0, clamp(texel - ivec2(0, toPartner.y), ivec2(0), last), 0).rgb;
  vec3 corner = texelFetch(uTex0, clamp(texel - toPartner, ivec2(0), last), 0).rgb;
  // Column sums (1-2-1 down the three rows) of this column and the outer one.
  vec3 column = above + 2.0 * own.rgb + Partner(own.rgb, dFdyFine(own.rgb), low);
  vec3 outer = corner + 2.0 * side + Partner(side, dFdyFine(side), low);
  vec3 inner = Partner(column, dFdxFine(column), left);
  vec3 blur = (outer + 2.0 * column + inner) / 16.0;
  vec3 diff = own.rgb - blur;
  vec3 sharpened = own.rgb + pc[2].x * diff;
  vec3 chosen = mix(own.rgb, sharpened, vec3(greaterThanEqual(abs(diff), vec3(pc[1].x))));
  fragColor = vec4(clamp(chosen, 0.0, 1.0), own.a);
}
