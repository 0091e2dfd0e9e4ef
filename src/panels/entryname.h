// The host name of a panel entry, shared by every copy of the entry: the
// other panel's listing of the same directory copies a pointer, not the
// name, so a directory's names are held once however many panels show it.
#pragma once
#include <compare>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

class SharedName {
 public:
  SharedName() = default;
  // overlay: the characters shown in place of "?" columns of the entry's
  // padded name (PadNameOverlay), kept with the name they come from.
  SharedName(std::string_view text, std::u16string_view overlay);
  explicit SharedName(std::string_view text) : SharedName(text, {}) {}
  SharedName(const SharedName& other) noexcept : block_(other.block_) {
    if (block_) ++block_->references;
  }
  SharedName(SharedName&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  SharedName& operator=(const SharedName& other) noexcept;
  SharedName& operator=(SharedName&& other) noexcept;
  SharedName& operator=(std::string_view text) { return *this = SharedName(text); }
  ~SharedName() { Release(); }

  std::string_view view() const { return block_ ? std::string_view(Text(), block_->size) : std::string_view(); }
  std::u16string_view overlay() const;
  size_t size() const { return block_ ? block_->size : 0; }
  bool empty() const { return size() == 0; }
  const char* c_str() const { return block_ ? Text() : ""; }
  operator std::string_view() const { return view(); }
  operator std::string() const { return std::string(view()); }

  friend bool operator==(const SharedName& a, const SharedName& b) { return a.view() == b.view(); }
  friend bool operator==(const SharedName& a, std::string_view b) { return a.view() == b; }
  friend std::strong_ordering operator<=>(const SharedName& a, const SharedName& b) { return a.view() <=> b.view(); }
  friend std::string operator+(std::string a, const SharedName& b) { return a.append(b.view()); }
  friend std::string operator+(const SharedName& a, std::string_view b) { return std::string(a.view()).append(b); }
  friend std::ostream& operator<<(std::ostream& out, const SharedName& name);

 private:
  // One allocation: this header, the text and its NUL, then the overlay.
  // Panels live on the main thread only, so the count is a plain one.
  struct Block {
    uint32_t references;
    uint16_t size;
    uint16_t overlaySize;
  };
  const char* Text() const { return reinterpret_cast<const char*>(block_ + 1); }
  void Release() noexcept;
  Block* block_ = nullptr;
};
