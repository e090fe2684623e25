/*
 * Closes a kernel handle or unmaps a file view when its owner is destroyed or takes over another
 * one. Release empties the object without closing anything, which is how ownership moves on; a
 * value read through Get still belongs to the object.
 */
#ifndef CRASH_OWNED_HANDLE_H_
#define CRASH_OWNED_HANDLE_H_

#include <windows.h>

// A kernel handle and a mapped view, each owned by one object and closed with it. Null and
// INVALID_HANDLE_VALUE both mean none. Moved, never copied.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  ~OwnedHandle() { Reset(); }
  OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.Release()) {}
  OwnedHandle& operator=(OwnedHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;

  HANDLE Get() const { return handle_; }
  // Both values are tested because Win32 calls differ in how they report failure: CreateEventW
  // returns null, CreateFileW INVALID_HANDLE_VALUE.
  bool Valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Release() {
    HANDLE handle = handle_;
    handle_ = nullptr;
    return handle;
  }
  // Takes ownership of the new handle. It must not be the one already held, which is closed first.
  void Reset(HANDLE handle = nullptr) {
    if (Valid()) ::CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_ = nullptr;
};

class OwnedView {
 public:
  OwnedView() = default;
  explicit OwnedView(void* view) : view_(view) {}
  ~OwnedView() {
    if (view_ != nullptr) ::UnmapViewOfFile(view_);
  }
  OwnedView(OwnedView&& other) noexcept : view_(other.view_) { other.view_ = nullptr; }
  OwnedView& operator=(OwnedView&& other) noexcept {
    if (this != &other) {
      // Unmapped before the pointer is overwritten; otherwise the address would be lost and the
      // view stay mapped.
      if (view_ != nullptr) ::UnmapViewOfFile(view_);
      view_ = other.Release();
    }
    return *this;
  }
  OwnedView(const OwnedView&) = delete;
  OwnedView& operator=(const OwnedView&) = delete;

  void* Get() const { return view_; }
  void* Release() {
    void* view = view_;
    view_ = nullptr;
    return view;
  }

 private:
  void* view_ = nullptr;
};

#endif  // CRASH_OWNED_HANDLE_H_
