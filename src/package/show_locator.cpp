#include "package/show_locator.h"

#include <optional>
#include <vector>

#include "core/log.h"
#include "core/service.h"
#include "package/zel_unpack.h"
#include "platform/disk_names.h"

namespace zel {

const char16_t* const kProjectEntryName = u"Project.zel";
const char* const kExecutableShowOpenError = "Executable SlideShow Open Error";

namespace {

// The executable a plain project describes ("opt_exefn"), remembered with
// the project file itself: opening that executable opens the project again.
struct TOpenedProject {
  TString Executable;
  TString File;
};
constinit TService<TOpenedProject> gOpenedProject;

// The project file opened for the executable name, if that is the one the
// last opened project describes.
std::optional<TString> ProjectDescribing(TStringView executable) {
  return gOpenedProject.Read([&](const TOpenedProject& opened) -> std::optional<TString> {
    if (opened.Executable.empty() || !SameText(executable, opened.Executable)) return std::nullopt;
    return opened.File;
  });
}

// The stream's text in memory; nothing when it is larger than the text
// limit or has more lines or sections than a project may.
std::unique_ptr<TMemoryStream> ReadProjectText(TStream& stream) {
  const int64_t size = stream.GetSize();
  if (size > kPackageTextLimit) return nullptr;
  auto text = std::make_unique<TMemoryStream>();
  if (size > 0) text->SetSize(size);
  text->SetPosition(0);
  std::vector<uint8_t> block(65536);
  int64_t total = 0;
  for (;;) {
    const int32_t got = stream.Read(block);
    if (got <= 0) break;
    total += got;
    if (total > kPackageTextLimit) return nullptr;
    text->Write(std::span<const uint8_t>(block.data(), static_cast<size_t>(got)));
  }
  text->SetSize(total);
  text->SetPosition(0);
  if (CountTextLines(text->Bytes(), kProjectLineLimit) > kProjectLineLimit ||
      CountSectionLines(text->Bytes(), kProjectSectionLimit) > kProjectSectionLimit)
    return nullptr;
  return text;
}

// Disk files beside a project whose own text is in memory.
class TProjectTextSource : public TMappedFileSource {
 public:
  TProjectTextSource(std::string text, TStringView projectName) : fText(std::move(text)), fProjectName(projectName) {}

 protected:
  std::unique_ptr<TStream> OpenUnmapped(TStringView name) override {
    if (name == TStringView(fProjectName)) return std::make_unique<TStringStream>(fText);
    return TMappedFileSource::OpenUnmapped(name);
  }

 private:
  std::string fText;
  TString fProjectName;
};

}  // namespace

TString FolderOf(TStringView name) {
  const size_t separator = name.find_last_of(u"\\/");
  if (separator == TStringView::npos) return {};
  return TString(name.substr(0, separator + 1));
}

TZelShowLocator::TZelShowLocator(std::unique_ptr<TFileAccessor> accessor, TStringView projectName)
    : fOwnedAccessor(std::move(accessor)), fAccessor(fOwnedAccessor.get()), fProjectName(projectName) {
  Load();
}

TZelShowLocator::TZelShowLocator(TFileAccessor& accessor, TStringView projectName)
    : fAccessor(&accessor), fProjectName(projectName) {
  Load();
}

TZelShowLocator::~TZelShowLocator() = default;

void TZelShowLocator::Load() {
  auto stream = fAccessor->OpenStream(fProjectName);
  if (!stream) return;
  auto project = std::make_unique<TIniFile>();
  try {
    // The whole text is parsed into memory, at a cost for every line: read
    // it first (never more than the limit allows) and count its lines.
    auto text = ReadProjectText(*stream);
    if (!text) {
      fTextRefused = true;
      Log().Write("Project " + QuoteShowText(TStringView(fProjectName)) + " refused: larger than " +
                  std::to_string(kPackageTextLimit) + " bytes or more than " + std::to_string(kProjectLineLimit) +
                  " lines or " + std::to_string(kProjectSectionLimit) + " sections");
      return;
    }
    if (!project->LoadFromStream(*text)) return;
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception&) {
    return;  // no project document
  }
  fProject = std::move(project);
  fVersion = fProject->ReadString(u"Main", u"ZelVersion", u"");
  if (auto* mapped = dynamic_cast<TMappedFileSource*>(&fAccessor->Source())) mapped->LoadMaps(*fProject);
}

std::unique_ptr<TZelShowLocator> OpenExecutableShow(TStringView fileName, std::string& errorMessage,
                                                    const TAccessorPreparation& prepare) {
  errorMessage.clear();
  if (const std::optional<TString> project = ProjectDescribing(fileName)) return OpenProjectFile(*project, prepare);
  auto package = std::make_unique<TZelUnpack>(DiskNameFor(fileName));
  if (!package->Ready()) {
    errorMessage = package->ErrorMessage();
    return nullptr;
  }
  package->LimitAsText(kProjectEntryName);
  const TZelUnpack* unpack = package.get();
  auto accessor = std::make_unique<TFileAccessor>(MakeRef<TPackedFileSource>(std::move(package)));
  accessor->SetBaseFolder(FolderOf(fileName));
  if (prepare) prepare(*accessor, kProjectEntryName);
  auto locator = std::make_unique<TZelShowLocator>(std::move(accessor), kProjectEntryName);
  if (!locator->Project()) {
    // A project text past the limits is a damaged package, not an unreadable show.
    errorMessage = unpack->TextRefused() || locator->TextRefused() ? kPackageDamaged : kExecutableShowOpenError;
    return nullptr;
  }
  return locator;
}

std::unique_ptr<TZelShowLocator> OpenProjectFile(TStringView fileName, const TAccessorPreparation& prepare) {
  auto source = MakeRef<TMappedFileSource>();
  source->SetFolder(FolderOf(fileName));
  auto accessor = std::make_unique<TFileAccessor>(source);
  TFileAccessor* raw = accessor.get();
  if (prepare) prepare(*accessor, fileName);
  auto locator = std::make_unique<TZelShowLocator>(std::move(accessor), fileName);
  if (!locator->Project()) return nullptr;
  const TString executable = locator->Project()->ReadString(u"Main", u"opt_exefn", u"");
  // Relative names resolve where the described executable lives; without
  // one, beside the project.
  raw->SetBaseFolder(executable.empty() ? FolderOf(fileName) : FolderOf(executable));
  gOpenedProject.Install({executable, TString(fileName)});
  return locator;
}

std::unique_ptr<TZelShowLocator> OpenProjectText(std::string text, TStringView projectName,
                                                 const TAccessorPreparation& prepare) {
  auto source = MakeRef<TProjectTextSource>(std::move(text), projectName);
  source->SetFolder(FolderOf(projectName));
  auto accessor = std::make_unique<TFileAccessor>(source);
  accessor->SetBaseFolder(FolderOf(projectName));
  if (prepare) prepare(*accessor, projectName);
  auto locator = std::make_unique<TZelShowLocator>(std::move(accessor), projectName);
  if (!locator->Project()) return nullptr;
  return locator;
}

TString ChooseShowFile(TStringView name) {
  if (ProjectDescribing(name)) return TString(name);
  if (name.size() > 4 && SameText(name.substr(name.size() - 4), u".app")) {
    const TString inside = TString(name) + u"/Contents/Resources/slideshow.dat";
    if (DiskFileExists(inside)) return inside;
  }
  return TString(name);
}

}  // namespace zel
