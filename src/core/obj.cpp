/*
 * Names classes for reports, builds assertion reports and sends them to the installed hook or to
 * the log and stderr, and runs the reference counts of shared objects. An assertion is reported
 * first and then raised with the same text. A shared object is destroyed by the release that takes
 * its count to zero; its destructor only reports, since it must not raise.
 */
#include "core/obj.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "core/log.h"

namespace zel {

std::string ClassNameOf(const std::type_info& type) {
  int status = 0;
  // A failed demangle leaves the pointer null and status non-zero, and the raw name is used
  // instead.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                   std::free);
  std::string name = (status == 0 && demangled) ? demangled.get() : type.name();
  // Drop namespaces and template arguments' namespaces alike: "zel::TList" -> "TList".
  const auto angle = name.find('<');
  // Only the last "::" before the first '<' counts, so "zel::TList<zel::TItem>" becomes
  // "TList<zel::TItem>".
  const auto colon = name.rfind("::", angle == std::string::npos ? std::string::npos : angle);
  if (colon != std::string::npos) name.erase(0, colon + 2);
  return name;
}

std::string ExceptionClassName(const std::exception& e) {
  // The library's own exceptions give their own class name; any other exception is named from its
  // dynamic type.
  if (auto* own = dynamic_cast<const TCommonException*>(&e)) return own->ClassName();
  return ClassNameOf(typeid(e));
}

// ---------------------------------------------------------------------------

namespace {

void DefaultAssertionReport(const std::string& report) {
  Log().Write(report);
  std::fprintf(stderr, "%s\n", report.c_str());
}

std::string SourceUnitName(const char* path) {
  // A null path gives an empty name; otherwise everything up to the last '/' or '\' is dropped.
  std::string_view p(path ? path : "");
  const auto slash = p.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
}

}  // namespace

std::string AssertionReportText(std::string_view message, std::string_view sourceFile, int line) {
  std::string text = "Asseertion with message: '";
  text += message;
  text += "' (";
  text += sourceFile;
  text += ", line: ";
  text += std::to_string(line);
  text += ")";
  return text;
}

void ReportAssertion(std::string_view message, const char* sourceFile, int line) {
  const std::string report = AssertionReportText(message, SourceUnitName(sourceFile), line);
  // The hook is a copy taken under the service's lock and called outside it.
  const TAssertionHook hook = gAssertionHook.Get();
  if (hook) {
    hook(report);
  } else {
    DefaultAssertionReport(report);
  }
}

void AssertionFailed(std::string_view message, const char* sourceFile, int line) {
  ReportAssertion(message, sourceFile, line);
  // AssertionFailed is [[noreturn]], so RefAddRef and RefRelease never reach their dereference
  // with a null object.
  throw EAssertionFailed(AssertionReportText(message, SourceUnitName(sourceFile), line));
}

// ---------------------------------------------------------------------------

TRefObj::~TRefObj() {
  // A count above zero here means the object was deleted directly rather than by the last release.
  if (RefCount() > 0) {
    ReportAssertion(
        "Disposing the Non Zerro Ref Object, possible the \"" + RefClassName() + ".Free\" method direct call", __FILE__,
        __LINE__);
  }
}

// Inside the destructor typeid(*this) already gives the base being destroyed, so the recorded type
// keeps the name the object was made as.
std::string TRefObj::RefClassName() const { return fMadeAs ? ClassNameOf(*fMadeAs) : ClassName(); }

void TRefObj::CheckConstructed(const std::type_info& madeAs) {
  fMadeAs = &madeAs;
  // A count of zero or less means construction gave up the creator's reference.
  if (RefCount() <= 0) {
    AssertionFailed("Incorrect RefObject: \"" + RefClassName() +
                        "\" contruction COUNT, possible INHERITED CREATE is not call or too many "
                        "_Release calls",
                    __FILE__, __LINE__);
  }
}

int32_t TRefObj::_AddRef() noexcept {
  int32_t count = fRefCount.load(std::memory_order_relaxed);
  // A count of 0 means the object is being destroyed: it cannot come back.
  while (count != 0) {
    // On failure compare_exchange_weak reloads count, so the loop retries with the current value,
    // including after spurious failures.
    if (fRefCount.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel)) return count + 1;
  }
  return 0;
}

int32_t TRefObj::_Release() {
  int32_t count = fRefCount.load(std::memory_order_relaxed);
  while (count != 0) {
    if (fRefCount.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) {
      // acq_rel makes every earlier holder's writes visible to the thread that deletes.
      if (count - 1 == 0) delete this;
      return count - 1;
    }
  }
  // A count already at 0 is left alone, so a late release never deletes twice.
  return 0;
}

int32_t RefAddRef(TRefObj* object) {
  if (!object) AssertionFailed("(nil)._AddRef call", __FILE__, __LINE__);
  return object->_AddRef();
}

int32_t RefRelease(TRefObj* object) {
  if (!object) AssertionFailed("(nil)._Release call", __FILE__, __LINE__);
  return object->_Release();
}

}  // namespace zel
