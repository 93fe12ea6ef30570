/*
 * Builds and animates the object tree of a slide. ReadFromProject reads an object's keys, key
 * points and children, reusing children matched by GUID. SetTime decides from the slide's window
 * whether each object is shown. UpdateTransform then places the object in its parent's frame,
 * works out which face the viewer sees and compares the result with the previous update. Hit
 * testing casts a camera ray through each object's frame, children last to first and before their
 * parents; Draw draws the object and hands each child back to the drawer.
 */
#include "show/zel_object.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

#include "core/log.h"
#include "draw/device_drawer.h"
#include "ini/ini_document.h"
#include "show/object_kinds.h"
#include "show/zel_slide.h"
#include "show/zel_slide_host.h"

namespace zel {

namespace {

constexpr double kDegreesToRadians = std::numbers::pi / 180.0;

const std::array<TString, 3> kFitModeNames = {u"None", u"PlaceInto", u"Cover"};
const std::array<TString, 2> kPlaceModeNames = {u"Absolute", u"Percent"};

// Unpacks a 0xRRGGBB value: red from bits 16 to 23, green from 8 to 15, blue from 0 to 7, with the
// casts dropping higher bits; 0x102030 gives red 0x10, green 0x20, blue 0x30.
TRgbColor ColorFromIni(uint32_t rgb) {
  return {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb)};
}

// The fit factor of an object of size w x h in a parent of pw x ph.
double FitFactor(TFitMode mode, TObjectSize parent, TObjectSize own) {
  // Any empty or negative side gives 0, which makes both effective scales 0 in Place, so the frame
  // is flat and fInvDet becomes 0.
  if (own.Width <= 0 || own.Height <= 0 || parent.Width <= 0 || parent.Height <= 0) return 0;
  const double rw = static_cast<double>(parent.Width) / own.Width;
  const double rh = static_cast<double>(parent.Height) / own.Height;
  switch (mode) {
    // PlaceInto keeps the whole object inside the parent: a 200 x 100 object in a 400 x 400 parent
    // has rw 2 and rh 4, so the factor is 2, giving 400 x 200.
    case TFitMode::PlaceInto: return std::min(rw, rh);
    // Cover takes the larger ratio (1 over the smaller inverse ratio) so the parent is filled: the
    // same example gives 4, that is 800 x 400.
    case TFitMode::Cover:
      return 1.0 /
             std::min(static_cast<double>(own.Width) / parent.Width, static_cast<double>(own.Height) / parent.Height);
    case TFitMode::None: break;
  }
  // Not fitted: one own unit is one parent unit.
  return 1;
}

// The scalar triple product is the signed volume of the frame; it is 0 when the three axes lie in
// one plane.
double Determinant(const T3DVector& x, const T3DVector& y, const T3DVector& z) noexcept { return Dot(x, Cross(y, z)); }

}  // namespace

// Row-vector product: each result row is row i of a expressed through the rows of b, so a acts
// first and then b (an object's own frame, then its parent's).
TFrameMatrix MultiplyFrames(const TFrameMatrix& a, const TFrameMatrix& b) noexcept {
  TFrameMatrix result;
  for (size_t i = 0; i < 3; ++i) result[i] = b[0] * a[i].x + b[1] * a[i].y + b[2] * a[i].z;
  return result;
}

// The slide is copied from the parent, so the parent must already know its slide; a parentless
// object starts with none.
TZelObject::TZelObject(TZelObject* parent, TStringView guid)
    : TZelParams(guid), fParent(parent), fSlide(parent ? parent->fSlide : nullptr) {
  if (fParent) fParent->fChildren.push_back(this);
}

// Children go first, each erasing itself from this list. Then this object leaves its parent's
// list, so no list keeps a freed pointer.
TZelObject::~TZelObject() {
  FreeChildren();
  if (fParent) fParent->RemoveChild(this);
}

void TZelObject::RemoveChild(TZelObject* child) {
  const auto it = std::find(fChildren.begin(), fChildren.end(), child);
  if (it != fChildren.end()) fChildren.erase(it);
}

// Null for an object with no slide, such as a tree read on its own.
TZelSlideHost* TZelObject::Host() const { return fSlide ? fSlide->SlideHost() : nullptr; }

double TZelObject::AnchorTime(TKeyPointAnchor anchor) const {
  // Without a slide every anchor lies at time 0.
  return fSlide ? fSlide->Anchors().AnchorTime(anchor) : 0;
}

// Without a slide the base is 100, so the result is the object's own opacity; a base of 80 and an
// opacity of 50 give 40.
float TZelObject::EffectiveOpacity() const {
  const TZelSlide* slide = Slide();
  const float base = slide ? slide->BaseOpacity() : 100.0f;
  return base * Opacity() / 100.0f;
}

// --- Reading -----------------------------------------------------------------

int32_t TZelObject::Nesting() const noexcept {
  int32_t levels = 0;
  for (const TZelObject* p = fParent; p; p = p->fParent) ++levels;
  return levels;
}

// fSizesStale is set last, so KeyPointsChanged reports a re-read even when no key point differs.
void TZelObject::ReadFromProject(const TCommonIniSection& source) {
  fName = source.Name();
  ReadCommonKeys(source);
  ReadKindKeys(source);
  ReadChildren(source);
  KeyPoints().ReadSpeedTexts(source);
  fSizesStale = true;
}

void TZelObject::ReadCommonKeys(const TIniIdentList& keys) {
  // A name not in the list gives PlaceInto; the folded lookup matches regardless of case.
  fFitMode =
      static_cast<TFitMode>(keys.ReadIndexFolded(u"FitMode", kFitModeNames, static_cast<int32_t>(TFitMode::PlaceInto)));
  // Default 1 is Percent, for both the position and the centre.
  fPosMode = static_cast<TPlaceMode>(keys.ReadIndexFolded(u"PosMode", kPlaceModeNames, 1));
  fCenterMode = static_cast<TPlaceMode>(keys.ReadIndexFolded(u"CenterMode", kPlaceModeNames, 1));
  fDeltaTime1 = keys.ReadFloat(u"DeltaTime1", 0);
  fDeltaTime2 = keys.ReadFloat(u"DeltaTime2", 0);
  fTranspForClick = keys.ReadBool(u"TranspForClick", false);
  KeyPoints().SetPerspectiveCorrection(keys.ReadBool(u"PerspectiveCorrection", false));
  fShadow.enabled = keys.ReadBool(u"ShadowEnable", ShadowEnabledByDefault());
  fShadow.size = static_cast<float>(keys.ReadFloat(u"ShadowSize", 16));
  fShadow.color = ColorFromIni(keys.ReadColor(u"ShadowColor", 0));
  fShadow.opacity = static_cast<float>(keys.ReadFloat(u"ShadowOpacity", 59));
  fShadow.distance = static_cast<float>(keys.ReadFloat(u"ShadowDistance", 1.5));
  fShadow.angle = static_cast<float>(keys.ReadFloat(u"ShadowAngle", 45));
  fShadow.spreadIndex = keys.ReadInteger(u"ShadowSpreadIndex", 0);
  fShadow.shadow3D = keys.ReadBool(u"3DShadow", false);
  // Bit 0 hides the front face; any value of 2 or more hides the back. So 1 hides only the front,
  // 2 only the back and 3 both.
  const int32_t hideMode = keys.ReadInteger(u"HideMode", 0);
  fHideFront = (hideMode & 1) != 0;
  fHideBack = hideMode >= 2;
  fChildInvisible = keys.ReadBool(u"ChildInvis", false);
  fAction = keys.ReadString(u"Action", u"");
  fTreeNode = keys.ReadBool(u"TreeNode", true);
}

// Each key-point section sets every value as current and then records the values at its anchor and
// time. Keys it omits take the defaults here, not the previous key point's values.
void TZelObject::ReadKeyPoint(const TIniIdentList& keys) {
  TKeyPoints& points = KeyPoints();
  const double time = keys.ReadFloat(u"Time", 0);
  // An unknown origin name falls back to SlideBegin.
  const auto anchor =
      KeyPointAnchorFromName(keys.ReadString(u"Origin", u"SlideBegin")).value_or(TKeyPointAnchor::SlideBegin);
  TKeyPointValues values;
  const auto set = [&](TKeyValue which, TStringView key, double defaultValue, double factor = 1) {
    values.Set(which, static_cast<float>(keys.ReadFloat(key, defaultValue) * factor));
  };
  set(TKeyValue::Opacity, u"Opacity", 100);
  set(TKeyValue::Angle, u"Angle", 0, kDegreesToRadians);
  set(TKeyValue::ScaleX, u"ScaleX", 100);
  set(TKeyValue::ScaleY, u"ScaleY", 100);
  // Position and centre are read as points and stored unscaled; only the angles are converted to
  // radians.
  const TIniFloatPoint position = keys.ReadFloatPoint(u"Position", {0, 0});
  values.Set(TKeyValue::PositionX, position.x);
  values.Set(TKeyValue::PositionY, position.y);
  const TIniFloatPoint centre = keys.ReadFloatPoint(u"CenterPos", {0, 0});
  values.Set(TKeyValue::CenterX, centre.x);
  values.Set(TKeyValue::CenterY, centre.y);
  set(TKeyValue::AngleX, u"AngleX", 0, kDegreesToRadians);
  set(TKeyValue::AngleY, u"AngleY", 0, kDegreesToRadians);
  set(TKeyValue::Depth, u"ZPos", 0);
  set(TKeyValue::Blur, u"Blur", 0);
  set(TKeyValue::ColorDegree, u"ColorDegree", 0);
  // The default 0xFFFFFF is white.
  const TRgbColor color = ColorFromIni(keys.ReadColor(u"Color", 0xFFFFFF));
  values.SetColor({color.red, color.green, color.blue});
  points.SetCurrentValues(values);
  points.AddKeyPoint(anchor, time);
}

void TZelObject::ReadChildren(const TIniIdentList& source) {
  // Cleared because every key-point section is read anew below.
  KeyPoints().Clear();
  // Children met again (same GUID, same kind) are kept and re-read; the
  // others go at the end.
  std::unordered_multimap<TString, TZelObject*> previous;
  // A multimap, since several children may share one GUID; each match is erased so that it is
  // claimed only once.
  for (TZelObject* child : fChildren) previous.emplace(child->Guid(), child);
  // A copy: deleting an old child below erases it from fChildren through RemoveChild.
  const std::vector<TZelObject*> before = fChildren;
  std::vector<TZelObject*> ordered;
  ordered.reserve(fChildren.size());
  // The children would lie deeper than objects may nest: only key points.
  const bool atLimit = Nesting() >= kMaxNesting;
  bool leftOut = false;

  for (const TIniObject* object = source.FirstObject(); object; object = source.NextObject(object)) {
    const TString type = IniFold(object->Type());
    if (type == u"keypoint") {
      ReadKeyPoint(*object);
      continue;
    }
    // A type this player does not know is left out with its subtree.
    if (!IsZelObjectType(type)) continue;
    // Checked after the key-point branch, so an object at the limit still reads its own key
    // points.
    if (atLimit) {
      leftOut = true;
      continue;
    }
    const TString guid = object->ReadString(u"GUID", u"");
    TZelObject* child = nullptr;
    // An empty GUID never matches, so such a child is always made anew.
    if (!guid.empty()) {
      const auto [first, last] = previous.equal_range(guid);
      for (auto it = first; it != last; ++it) {
        // A child with the same GUID but a different class is not reused; it is freed below and a
        // new one is made.
        if (SameZelObjectClass(it->second->fTypeName, type)) {
          child = it->second;
          previous.erase(it);
          break;
        }
      }
    }
    if (!child) child = CreateZelObject(type, this, guid);
    child->fTypeName = type;
    ordered.push_back(child);
    // Recurses: the child reads its own children one level deeper.
    child->ReadFromProject(*object);
  }

  if (leftOut)
    Log().Write("object " + QuoteShowText(TStringView(fName)) + ": objects nested more than " +
                std::to_string(kMaxNesting) + " deep left out");

  // New children registered at the end; the project's order is the one
  // kept, and every earlier child not met again is freed.
  for (TZelObject* old : before)
    if (std::find(ordered.begin(), ordered.end(), old) == ordered.end()) delete old;
  // Assigned after the deletions, whose RemoveChild calls have already erased the freed children
  // from the old list.
  fChildren = std::move(ordered);
}

// --- Time and placement ---------------------------------------------------

void TZelObject::SetTime(double t, bool withChildren) {
  TKeyPoints& points = KeyPoints();
  // Key points move to t first, so the values UpdateTransform reads belong to this time.
  points.SetTime(t);
  // "SlideBegin" and "SlideEnd" of the slide.
  const double begin = fSlide ? fSlide->Start() : 0;
  // The window ends after the slide's out effect. With start 1000, end 5000, out effect 500,
  // DeltaTime1 200 and DeltaTime2 300, the object is shown for 1200 ≤ t ≤ 5200. Without a slide
  // both ends are 0.
  const double end = fSlide ? fSlide->End() + fSlide->OutEffect() : 0;
  fShown = begin + fDeltaTime1 <= t && t <= end - fDeltaTime2;
  if (withChildren)
    for (TZelObject* child : fChildren) child->SetTime(t, true);
}

double TZelObject::PlacementFactor(TObjectSize parentSize) const { return FitFactor(fFitMode, parentSize, fSize); }

// A root is fitted into its own size, so for it PlaceInto and Cover both give a factor of 1.
TObjectSize TZelObject::ParentSize() const { return fParent ? fParent->fSize : fSize; }

TParentFrame TZelObject::ParentFrame() const {
  // A root is placed in the identity frame at the zero origin.
  if (!fParent) return {};
  return {fParent->fOrigin, fParent->fMatrix, fParent->fXAxis, fParent->fYAxis, fParent->fZAxis};
}

double TZelObject::DepthScale() const {
  const TZelSlide* slide = Slide();
  return slide ? slide->DepthScale() : 1.0;
}

void TZelObject::Place(const TParentFrame& parent, TObjectSize parentSize, double depthScale) {
  const TKeyPointValues& v = Values();
  // Fit factor times the key-point percentage: ScaleX 50 with factor 2 gives an effective scale of
  // 1.
  const double k = PlacementFactor(parentSize);
  fScaleX = v.ScaleX() * k / 100.0;
  fScaleY = v.ScaleY() * k / 100.0;

  const double a = v.Angle(), ax = v.AngleX(), ay = v.AngleY();
  fSinA = std::sin(a);
  fCosA = std::cos(a);
  fSinX = std::sin(ax);
  fCosX = std::cos(ax);
  fSinY = std::sin(ay);
  fCosY = std::cos(ay);
  const double sa = fSinA, ca = fCosA, sx = fSinX, cx = fCosX, sy = fSinY, cy = fCosY;
  const double SX = fScaleX, SY = fScaleY;
  // The rows are the object's rotated x, y and z axes. The x row carries SX, while both the y and
  // z rows carry SY, so a unit of depth follows the vertical scale.
  const TFrameMatrix own = {
      T3DVector{SX * cy * ca, SX * cy * sa, SX * sy},
      T3DVector{SY * (sx * sy * ca - cx * sa), SY * (sx * sy * sa + cx * ca), -SY * sx * cy},
      T3DVector{-SY * (cx * sy * ca + sx * sa), SY * (-cx * sy * sa + sx * ca), SY * cx * cy},
  };
  // Combined with the parent's matrix before its depth scaling, so the depth scale is applied once
  // here instead of compounding down the tree.
  fMatrix = MultiplyFrames(own, parent.matrix);
  fXAxis = {fMatrix[0].x, fMatrix[0].y, fMatrix[0].z * depthScale};
  fYAxis = {fMatrix[1].x, fMatrix[1].y, fMatrix[1].z * depthScale};
  fZAxis = {fMatrix[2].x, fMatrix[2].y, fMatrix[2].z * depthScale};

  const double pw = parentSize.Width, ph = parentSize.Height;
  double px = v.PositionX(), py = v.PositionY();
  // 0.005 is 1/200, so 100 % moves half the parent's size: 50 in a 400-wide parent gives 100
  // units.
  if (fPosMode == TPlaceMode::Percent) {
    px *= pw * 0.005;
    py *= ph * 0.005;
  }
  // Depth counts in parent heights over 200 in every position mode: ZPos 100 in a 600-high parent
  // is 300 units.
  const double pz = v.Depth() * ph / 200.0;
  fOrigin = parent.origin + parent.xAxis * px + parent.yAxis * py + parent.zAxis * pz;

  const double w = fSize.Width, h = fSize.Height;
  // Percent centres likewise count 100 % as half the object. Centre 0 gives the offset (-w/2,
  // -h/2), placing the origin in the middle; centre 100 gives -w and -h, placing it at the right
  // and bottom edges.
  if (fCenterMode == TPlaceMode::Percent) {
    fCornerOffset = {static_cast<float>(-v.CenterX() * w * 0.005 - w * 0.5),
                     static_cast<float>(-v.CenterY() * h * 0.005 - h * 0.5)};
  } else {
    // The centre in own units, from the middle of the object.
    fCornerOffset = {static_cast<float>(-v.CenterX() - w * 0.5), static_cast<float>(-v.CenterY() - h * 0.5)};
  }

  const double det = Determinant(fXAxis, fYAxis, fZAxis);
  // A zero determinant means a flat frame (a zero scale or a zero depth scale), and the 0 marks it
  // for HitEligible.
  fInvDet = det != 0 ? 1.0 / det : 0;
}

void TZelObject::UpdateVisibility(const T3DVector& eye) {
  // Rows grow to the right and downwards in a space whose depth points away
  // from the viewer, so y x x is the normal on the side an unturned object
  // shows the viewer.
  const T3DVector normal = Cross(fYAxis, fXAxis);
  // Compares the normal with the direction to the eye; an exactly edge-on object counts as front.
  const bool front = Dot(normal, eye - fOrigin) >= 0;
  fVisibleByFacing = front ? !fHideFront : !fHideBack;
  // Only the parent's flags are read, so a parent must be updated before its children, as the
  // recursion in UpdateTransform does.
  fHidden = fParent && (fParent->fHidden || (fParent->fChildInvisible && !fParent->fVisibleByFacing));
}

void TZelObject::UpdateTransform(bool withChildren) {
  // Uses the parent's current frame; without a host, the eye lies one unit in front along the
  // depth axis.
  Place(ParentFrame(), ParentSize(), DepthScale());
  const TZelSlideHost* host = Host();
  UpdateVisibility(host ? host->EyePosition() : T3DVector{0, 0, -1});

  const TKeyPointValues& v = Values();
  const TDrawnState now{fOrigin,     fXAxis,    fYAxis,          fZAxis,   fCornerOffset,
                        v.Opacity(), v.Color(), v.ColorDegree(), v.Blur(), Drawable()};
  // fPrevious starts with opacity -1 and fTransformChanged starts true, so the first update
  // normally marks a change.
  fTransformChanged = !(now == fPrevious);
  if (fTransformChanged) {
    fPrevious = now;
    // This only sets the layout mark; ResetChangeTracking clears it when the object is drawn.
    SetLayoutChanged(true);
  }
  if (withChildren)
    for (TZelObject* child : fChildren) child->UpdateTransform(true);
}

bool TZelObject::DrawsAlike() const {
  // The recursion stops at the first object that changed.
  if (fTransformChanged || !ContentAlike()) return false;
  for (const TZelObject* child : fChildren)
    if (!child->DrawsAlike()) return false;
  return true;
}

std::array<T3DVector, 4> TZelObject::Corners(double inflate) const {
  // Corners in own units run from the corner offset across the size and are mapped through the
  // world axes, which carry scale, rotation and depth scaling.
  const double left = fCornerOffset.x, top = fCornerOffset.y;
  const double right = left + fSize.Width, bottom = top + fSize.Height;
  std::array<T3DVector, 4> corners = {
      fOrigin + fXAxis * left + fYAxis * top,
      fOrigin + fXAxis * right + fYAxis * top,
      fOrigin + fXAxis * right + fYAxis * bottom,
      fOrigin + fXAxis * left + fYAxis * bottom,
  };
  if (inflate != 0) {
    // Unit axes make inflate a world distance whatever the scale: each corner moves outward by
    // inflate along both edges.
    const T3DVector dx = Normalized(fXAxis) * inflate, dy = Normalized(fYAxis) * inflate;
    corners[0] += dx * -1 + dy * -1;
    corners[1] += dx + dy * -1;
    corners[2] += dx + dy;
    corners[3] += dx * -1 + dy;
  }
  return corners;
}

// --- Hit testing ------------------------------------------------------------

bool TZelObject::HitEligible() const {
  // A flat frame cannot be inverted, so it is tested only when the host's filter accepts it.
  if (fInvDet != 0) return true;
  const TZelSlideHost* host = Host();
  return host && host->HitFilter() && host->HitFilter()(*this);
}

bool TZelObject::HitTestRay(const TCameraRay& ray) const {
  double invDet = fInvDet;
  if (invDet == 0) {
    // A flat frame: the host's filter let it through; measure it against
    // the drawn slide instead.
    const TZelSlide* slide = Slide();
    // The slide's area in world units from its size and percentage scales; 1000000 over that area
    // is used as the inverse determinant, so a 1000 x 1000 slide at 100 % gives 1.
    const double area =
        slide ? slide->Size().Width * slide->ScaleX() / 100.0 * slide->Size().Height * slide->ScaleY() / 100.0 : 0;
    invDet = area > 0 ? 1000000.0 / area : 0;
  }
  // Local coordinates of a world vector d: d times the inverse frame, the
  // inverse built from the adjugate (its columns are cross products).
  const T3DVector cu = Cross(fYAxis, fZAxis), cv = Cross(fZAxis, fXAxis), cw = Cross(fXAxis, fYAxis);
  const auto local = [&](const T3DVector& d) {
    return T3DVector{Dot(d, cu) * invDet, Dot(d, cv) * invDet, Dot(d, cw) * invDet};
  };
  const T3DVector start = local(ray.origin - fOrigin);
  const T3DVector step = local(ray.direction);
  // A ray parallel to the object's plane never meets it.
  if (step.z == 0) return false;
  // Only what lies ahead of the camera is under the point.
  const double t = -start.z / step.z;
  // A negative t means the plane lies behind the ray's origin.
  if (t < 0) return false;
  // The meeting point in own units, compared with the rectangle that runs from the corner offset
  // across the size.
  const double u = start.x + t * step.x, v = start.y + t * step.y;
  const double left = fCornerOffset.x, top = fCornerOffset.y;
  return u >= left && u <= left + fSize.Width && v >= top && v <= top + fSize.Height;
}

TZelObject* TZelObject::HitTestChildren(const TCameraRay& ray, const THitFilter& filter) {
  // The last child is tried first, and a child's own children before the child, so the deepest
  // object on top is the one hit.
  for (auto it = fChildren.rbegin(); it != fChildren.rend(); ++it) {
    TZelObject* child = *it;
    if (TZelObject* inner = child->HitTestChildren(ray, filter)) return inner;
    // The caller's filter is asked last, only for an object the ray actually meets.
    if (child->HitEligible() && child->HitTestRay(ray) && (!filter || filter(*child))) return child;
  }
  return nullptr;
}

TZelObject* TZelObject::HitTest(float x, float y, const THitFilter& filter) {
  const TZelSlideHost* host = Host();
  // Without a host, the ray runs straight into the depth from the screen point.
  const TCameraRay ray = host ? host->RayThrough(x, y) : TCameraRay{{x, y, -1}, {0, 0, 1}};
  return HitTestChildren(ray, filter);
}

// --- Change tracking and drawing ------------------------------------------

bool TZelObject::KeyPointsChanged() const {
  // Looks at this object first, then its children recursively; any_of stops at the first change.
  if (fSizesStale || KeyPoints().KeyPointsChanged()) return true;
  return std::any_of(fChildren.begin(), fChildren.end(), [](const TZelObject* c) { return c->KeyPointsChanged(); });
}

void TZelObject::ResetChangeTracking(bool recursive) {
  // The key-point marks are reset too; fSizesStale is not touched here.
  SetContentChanged(false);
  SetLayoutChanged(false);
  KeyPoints().ResetChangeMarks();
  if (recursive)
    for (TZelObject* child : fChildren) child->ResetChangeTracking(true);
}

void TZelObject::Draw(TDeviceDrawer& drawer) {
  if (Drawable()) {
    try {
      DrawSelf(drawer);
    } catch (const std::exception& e) {
      // One object that fails to draw must not take the frame with it; it
      // says so once, not every frame.
      if (!fDrawFailureLogged) {
        fDrawFailureLogged = true;
        Log().Write("object " + QuoteShowText(TStringView(fName)) + " not drawn: " + e.what());
      }
    }
  }
  // Change marks are cleared even when nothing was drawn, and before the children, each of which
  // resets its own when drawn.
  ResetChangeTracking(false);
  // Children go back through the drawer and are handed over even when this object is not drawable.
  for (TZelObject* child : fChildren) drawer.Draw(*child);
}

void TZelObject::PreparePictures(TDeviceDrawer& drawer) {
  for (TZelObject* child : fChildren) child->PreparePictures(drawer);
}

// Deleting the back child each time frees the children in reverse project order.
void TZelObject::FreeChildren() {
  // Each child leaves the list as it goes.
  while (!fChildren.empty()) delete fChildren.back();
}

void TZelObject::Preload(double showTime) {
  for (TZelObject* child : fChildren) child->Preload(showTime);
}

void TZelObject::ReleaseResources(TDeviceDrawer& drawer) {
  for (TZelObject* child : fChildren) child->ReleaseResources(drawer);
}

}  // namespace zel
