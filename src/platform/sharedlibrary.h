// A shared library loaded (dlopen) the first time its functions are wanted
// rather than linked, for a table of them taken all or none: a command
// that never needs it neither maps nor relocates it.
#pragma once
#include <dlfcn.h>

#include <initializer_list>

class SharedLibraryTable {
 public:
  // Opens the first of the names that the system loads.
  explicit SharedLibraryTable(std::initializer_list<const char*> names) {
    for (const char* name : names)
      if ((handle_ = ::dlopen(name, RTLD_NOW | RTLD_LOCAL)) != nullptr) break;
  }
  SharedLibraryTable(const SharedLibraryTable&) = delete;
  SharedLibraryTable& operator=(const SharedLibraryTable&) = delete;
  // Takes the function of that name into `into` (null when it is missing).
  template <typename Function>
  void Take(Function& into, const char* name) {
    void* found = handle_ ? ::dlsym(handle_, name) : nullptr;
    into = reinterpret_cast<Function>(found);
    all_ = all_ && found != nullptr;
  }
  // Whether the library and every function taken are there; a library
  // without one of them is closed again, and no function of it is used.
  bool Complete() {
    if (handle_ && all_) return true;
    if (handle_) ::dlclose(handle_);
    handle_ = nullptr;
    return false;
  }

 private:
  void* handle_ = nullptr;
  bool all_ = true;
};
