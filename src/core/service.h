// A process-wide replaceable service: one value (a factory, a hook, a
// registry) that a lower layer calls and a higher layer provides. The
// program installs every one at start-up (player/player_services.cpp lists
// them all); a test replaces one for its run and puts the previous one back
// (TServiceOverride).
//
// Services are declared in the header of the layer that calls them as
//   inline constinit TService<TPictureDecoder> gPictureDecoder;
// The template's members are constant-initialised, so a service can be read
// at any point of the program's life, also from static initialisers.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace zel {

template <class T>
class TService {
 public:
  constexpr TService() noexcept = default;
  TService(const TService&) = delete;
  TService& operator=(const TService&) = delete;

  // Installs value and returns the one before (an empty T when none was).
  T Install(T value) {
    const bool installed = Truthy(value);
    std::lock_guard lock(fLock);
    std::optional<T> previous = std::exchange(fValue, std::optional<T>(std::move(value)));
    fInstalled.store(installed, std::memory_order_release);
    return previous ? std::move(*previous) : T{};
  }

  // A copy of the installed value (an empty T when none is). Callers call
  // the copy outside the lock, so a service may itself install another.
  T Get() const {
    std::lock_guard lock(fLock);
    return fValue ? *fValue : T{};
  }

  // Whether a value that is not empty is installed: one atomic load, for
  // services asked on every chunk of a file.
  bool Installed() const noexcept { return fInstalled.load(std::memory_order_acquire); }

  // Changes the value in place under the lock (registries keyed by kind or
  // name) and returns what change returns.
  template <class F>
  decltype(auto) Update(F&& change) {
    std::lock_guard lock(fLock);
    if (!fValue) fValue.emplace();
    struct TMarkInstalled {
      TService& Service;
      ~TMarkInstalled() { Service.fInstalled.store(Truthy(*Service.fValue), std::memory_order_release); }
    } mark{*this};
    return std::forward<F>(change)(*fValue);
  }

  // Reads the value in place under the lock without copying it.
  template <class F>
  decltype(auto) Read(F&& read) const {
    std::lock_guard lock(fLock);
    static const T kEmpty{};
    return std::forward<F>(read)(fValue ? *fValue : kEmpty);
  }

 private:
  // Functions and pointers may be empty; any other value is there once given.
  static bool Truthy(const T& value) {
    if constexpr (std::is_constructible_v<bool, const T&> && !std::is_arithmetic_v<T>) {
      return static_cast<bool>(value);
    } else {
      return true;
    }
  }

  mutable std::mutex fLock;
  std::optional<T> fValue;
  std::atomic<bool> fInstalled{false};
};

// Installs a value for one scope and puts the previous one back at its end.
template <class T>
class TServiceOverride {
 public:
  TServiceOverride(TService<T>& service, T value) : fService(service), fPrevious(service.Install(std::move(value))) {}
  ~TServiceOverride() { fService.Install(std::move(fPrevious)); }
  TServiceOverride(const TServiceOverride&) = delete;
  TServiceOverride& operator=(const TServiceOverride&) = delete;

 private:
  TService<T>& fService;
  T fPrevious;
};

}  // namespace zel
