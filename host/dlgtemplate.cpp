// The dialog template reader: a bounds-checked walk over the classic and the extended layout.
#include "dlgtemplate.h"

#include <cstring>

namespace qkdlg {

namespace {

// Decodes a binary dialog template into a DialogTemplate and its items. ReadDialogTemplate moves a
// Cursor over the bytes in stored order: header, menu, class and caption, an optional font, then
// the controls one after another. Cursor reads check the remaining length first and return false
// when the data runs out, whereupon the reader stops with a message that names the byte offset.
// After a failure the output may hold the parts read so far.
class Cursor {
 public:
  Cursor(const unsigned char *p, std::size_t size) : p_(p), size_(size) {}

  bool Word(std::uint16_t &v) { return Raw(&v, 2); }
  bool Dword(std::uint32_t &v) { return Raw(&v, 4); }
  bool Short(std::int16_t &v) { return Raw(&v, 2); }
  bool Byte(std::uint8_t &v) { return Raw(&v, 1); }

  // A field that is empty (0), an ordinal (0xFFFF and a number) or a text ending in a zero.
  bool SzOrOrd(std::wstring &s, std::uint16_t *ordinal = nullptr) {
    std::uint16_t w;
    if (!Word(w)) return false;
    // The first word decides the form: 0xFFFF followed by 0x0080 gives the text "#128" and the
    // ordinal 128, while a first word of 0 gives an empty text and leaves *ordinal untouched.
    if (w == 0xFFFF) {
      std::uint16_t n;
      if (!Word(n)) return false;
      if (ordinal) *ordinal = n;
      s = L"#" + std::to_wstring(n);
      return true;
    }
    s.clear();
    while (w != 0) {
      s.push_back(static_cast<wchar_t>(w));
      if (!Word(w)) return false;
    }
    return true;
  }

  bool Sz(std::wstring &s) {
    s.clear();
    std::uint16_t w;
    for (;;) {
      if (!Word(w)) return false;
      if (w == 0) return true;
      s.push_back(static_cast<wchar_t>(w));
    }
  }

  bool AlignDword() {
    // Rounds the offset up to a multiple of 4: 21 becomes 24 and 24 stays. It counts from the
    // start of the template, not from the memory address.
    std::size_t to = (pos_ + 3) & ~std::size_t(3);
    if (to > size_) return false;
    pos_ = to;
    return true;
  }

  bool Skip(std::size_t n) {
    if (n > size_ - pos_) return false;
    pos_ += n;
    return true;
  }

  std::size_t pos() const { return pos_; }

 private:
  bool Raw(void *v, std::size_t n) {
    // Comparing with what is left avoids a sum that could wrap. pos_ never passes size_, so the
    // subtraction cannot go below zero.
    if (n > size_ - pos_) return false;
    std::memcpy(v, p_ + pos_, n);
    pos_ += n;
    return true;
  }

  const unsigned char *p_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

const wchar_t *PredefinedClass(std::uint16_t atom) {
  switch (atom) {
    case 0x80: return L"BUTTON";
    case 0x81: return L"EDIT";
    case 0x82: return L"STATIC";
    case 0x83: return L"LISTBOX";
    case 0x84: return L"SCROLLBAR";
    case 0x85: return L"COMBOBOX";
    default: return nullptr;
  }
}

constexpr std::uint32_t kDsSetFont = 0x40;

}  // namespace

bool ReadDialogTemplate(const void *data, std::size_t size, DialogTemplate &out, std::string &error) {
  out = DialogTemplate();
  // Null data is treated as zero bytes and ends as a truncated header.
  Cursor c(static_cast<const unsigned char *>(data), data ? size : 0);
  auto fail = [&](const char *what) {
    error = std::string(what) + " at byte " + std::to_string(c.pos());
    return false;
  };

  std::uint16_t version = 0, signature = 0;
  if (!c.Word(version) || !c.Word(signature)) return fail("truncated header");
  out.extended = version == 1 && signature == 0xFFFF;
  std::uint16_t count = 0;
  if (out.extended) {
    if (!c.Dword(out.helpId) || !c.Dword(out.exStyle) || !c.Dword(out.style)) return fail("truncated header");
  } else {
    // In the classic layout the four bytes just read as version and signature are the style, so
    // reading starts again from the first byte.
    c = Cursor(static_cast<const unsigned char *>(data), data ? size : 0);
    if (!c.Dword(out.style) || !c.Dword(out.exStyle)) return fail("truncated header");
  }
  if (!c.Word(count) || !c.Short(out.x) || !c.Short(out.y) || !c.Short(out.cx) || !c.Short(out.cy))
    return fail("truncated header");
  if (!c.SzOrOrd(out.menu)) return fail("truncated menu");
  if (!c.SzOrOrd(out.windowClass)) return fail("truncated class");
  if (!c.Sz(out.caption)) return fail("truncated caption");
  // The font fields are present only when this style bit is set; reading them without it would
  // shift everything that follows.
  if (out.style & kDsSetFont) {
    out.hasFont = true;
    if (!c.Word(out.pointSize)) return fail("truncated font");
    if (out.extended && (!c.Word(out.weight) || !c.Byte(out.italic) || !c.Byte(out.charset)))
      return fail("truncated font");
    if (!c.Sz(out.face)) return fail("truncated font name");
  }

  for (std::uint16_t i = 0; i < count; ++i) {
    DialogItem item;
    // Controls start on a 4-byte boundary, while the texts and creation data before them may end
    // anywhere.
    if (!c.AlignDword()) return fail("truncated control list");
    bool ok;
    if (out.extended) {
      ok = c.Dword(item.helpId) && c.Dword(item.exStyle) && c.Dword(item.style) && c.Short(item.x) && c.Short(item.y) &&
           c.Short(item.cx) && c.Short(item.cy) && c.Dword(item.id);
    } else {
      std::uint16_t id = 0;
      ok = c.Dword(item.style) && c.Dword(item.exStyle) && c.Short(item.x) && c.Short(item.y) && c.Short(item.cx) &&
           c.Short(item.cy) && c.Word(id);
      // The classic layout stores a 16-bit id, the extended one 32 bits; both end up in the same
      // field.
      item.id = id;
    }
    if (!ok) return fail("truncated control");
    std::uint16_t atom = 0;
    if (!c.SzOrOrd(item.windowClass, &atom)) return fail("truncated control class");
    // atom is still 0 when the class was given as text, and windowClass then keeps that text. An
    // ordinal is replaced by its class name.
    if (atom) {
      const wchar_t *name = PredefinedClass(atom);
      if (!name) return fail("unknown predefined control class");
      item.windowClass = name;
      item.classByAtom = true;
    }
    if (!c.SzOrOrd(item.text)) return fail("truncated control text");
    // The extended layout counts the bytes that follow; the classic one counts its size word as well.
    if (!c.Word(item.creationDataSize)) return fail("truncated creation data");
    std::size_t follow = item.creationDataSize;
    // A classic size of 6 leaves 4 bytes to skip, whereas an extended size of 6 skips all 6. A
    // classic size of 0 has nothing to take off.
    if (!out.extended && follow >= 2) follow -= 2;
    if (!c.Skip(follow)) return fail("truncated creation data");
    out.items.push_back(item);
  }
  return true;
}

}  // namespace qkdlg
