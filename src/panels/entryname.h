// The names of a panel entry. The host name is shared by every copy of the
// entry: the other panel's listing of the same directory copies a pointer,
// not the name, so a directory's names are held once however many panels
// show it. The name shown (at most 12 characters) is held in place.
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

// The name a panel shows of an entry: the padded 12-character form or an
// image file's 8 characters, held inside the entry.
class NameField {
 public:
  static constexpr size_t Capacity = 12;
  NameField() = default;
  explicit NameField(std::string_view text) { assign(text.begin(), text.end()); }
  NameField& operator=(std::string_view text) {
    assign(text.begin(), text.end());
    return *this;
  }
  // Characters past the 12th are dropped: no panel shows more.
  template <class Iterator>
  void assign(Iterator first, Iterator last) {
    size_ = 0;
    for (; first != last && size_ < Capacity; ++first) text_[size_++] = static_cast<char>(*first);
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  char& operator[](size_t i) { return text_[i]; }
  char operator[](size_t i) const { return text_[i]; }
  char* begin() { return text_; }
  char* end() { return text_ + size_; }
  const char* begin() const { return text_; }
  const char* end() const { return text_ + size_; }
  std::string_view view() const { return std::string_view(text_, size_); }
  operator std::string_view() const { return view(); }
  operator std::string() const { return std::string(view()); }
  int compare(const NameField& other) const { return view().compare(other.view()); }
  size_t rfind(std::string_view text, size_t position) const { return view().rfind(text, position); }

  friend bool operator==(const NameField& a, const NameField& b) { return a.view() == b.view(); }
  friend bool operator==(const NameField& a, std::string_view b) { return a.view() == b; }
  friend std::ostream& operator<<(std::ostream& out, const NameField& name);

 private:
  char text_[Capacity] = {};
  uint8_t size_ = 0;
};
