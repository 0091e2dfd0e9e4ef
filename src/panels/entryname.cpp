/*
 * Keeps a name's text and overlay in one counted block. The constructor starts the count at 1,
 * copying raises it, and Release frees the block with its last holder. Nothing stores where the
 * overlay begins: it is worked out from the text size, so writing and reading must both use
 * OverlayOffset.
 */
#include "panels/entryname.h"

#include <cstring>
#include <new>
#include <ostream>

namespace {

// Where the overlay starts after a text of `size` bytes and its NUL.
size_t OverlayOffset(size_t headerSize, size_t size) {
  // Rounds up to the alignment of char16_t: after an 8-byte header, 4 characters and their NUL end
  // at 13, so the overlay starts at 14.
  const size_t end = headerSize + size + 1;
  return (end + alignof(char16_t) - 1) / alignof(char16_t) * alignof(char16_t);
}

}  // namespace

SharedName::SharedName(std::string_view text, std::u16string_view overlay) {
  // An empty name has no block, which the accessors read as empty.
  if (text.empty() && overlay.empty()) return;
  // Host names and paths below a directory are far shorter than 64 KiB
  // (PATH_MAX); a longer text could not name a file.
  if (text.size() > UINT16_MAX) text = text.substr(0, UINT16_MAX);
  if (overlay.size() > UINT16_MAX) overlay = overlay.substr(0, UINT16_MAX);
  const size_t overlayAt = OverlayOffset(sizeof(Block), text.size());
  const size_t bytes = overlay.empty() ? sizeof(Block) + text.size() + 1 : overlayAt + overlay.size() * sizeof(char16_t);
  void* memory = ::operator new(bytes);
  block_ = new (memory) Block{1, static_cast<uint16_t>(text.size()), static_cast<uint16_t>(overlay.size())};
  char* chars = reinterpret_cast<char*>(block_ + 1);
  if (!text.empty()) std::memcpy(chars, text.data(), text.size());
  chars[text.size()] = '\0';
  if (!overlay.empty())
    std::memcpy(reinterpret_cast<char*>(block_) + overlayAt, overlay.data(), overlay.size() * sizeof(char16_t));
}

SharedName& SharedName::operator=(const SharedName& other) noexcept {
  // Counting up before Release keeps the block alive when both sides already share it, as in
  // self-assignment.
  if (other.block_) ++other.block_->references;
  Release();
  block_ = other.block_;
  return *this;
}

SharedName& SharedName::operator=(SharedName&& other) noexcept {
  // Without this test a self-move would release the name and lose it.
  if (this != &other) {
    Release();
    block_ = other.block_;
    other.block_ = nullptr;
  }
  return *this;
}

std::u16string_view SharedName::overlay() const {
  if (!block_ || block_->overlaySize == 0) return {};
  const char* at = reinterpret_cast<const char*>(block_) + OverlayOffset(sizeof(Block), block_->size);
  return std::u16string_view(reinterpret_cast<const char16_t*>(at), block_->overlaySize);
}

void SharedName::Release() noexcept {
  if (block_ && --block_->references == 0) ::operator delete(block_);
  block_ = nullptr;
}

std::ostream& operator<<(std::ostream& out, const SharedName& name) { return out << name.view(); }

std::ostream& operator<<(std::ostream& out, const NameField& name) { return out << name.view(); }
