// TOleContainer with the sample server: settings, creation from files, its serialisation, the stored-file reader, verbs
// and the Insert Object dialog.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ComObj.h"
#include "CompoundFile.h"
#include "OleCtnrs.h"
#include "contenttest.h"
#include "qkown.h"
#include "qkpaths.h"
#include "qkstream.h"

using Microsoft::WRL::ComPtr;
using namespace contenttest;

namespace {

// A null BSTR becomes an empty string, and taking the length from SysStringLen keeps any embedded
// NUL.
std::wstring Text(BSTR s) { return s ? std::wstring(s, SysStringLen(s)) : std::wstring(); }

// Cells come out row by row, so the cell at (x, y) is element y * w + x; in a picture two cells
// wide, (1, 0) is element 1. If GetSize leaves the zeros in place the result is empty, which no
// expected picture matches.
std::vector<COLORREF> CellsOf(IQkSamplePicture *picture) {
  std::vector<COLORREF> cells;
  LONG w = 0, h = 0;
  picture->GetSize(&w, &h);
  for (LONG y = 0; y < h; ++y)
    for (LONG x = 0; x < w; ++x) {
      // Preset so that a GetCell that writes nothing shows up as a mismatch instead of repeating
      // the cell before.
      COLORREF c = CLR_INVALID;
      picture->GetCell(x, y, &c);
      cells.push_back(c);
    }
  return cells;
}

// Gives null both when the container is empty and when its object does not offer the interface, so
// callers assert on the result before using it. The returned pointer is a reference of its own and
// must be gone before the count of live objects is checked.
ComPtr<IQkSamplePicture> PictureOf(const TOleContainer &container) {
  ComPtr<IQkSamplePicture> picture;
  ComPtr<IOleObject> object = container.OleObjectInterface();
  if (object) object->QueryInterface(IID_PPV_ARGS(picture.GetAddressOf()));
  return picture;
}

// An advise sink that only counts references, to see who still holds it.
class CountingSink final : public IAdviseSink {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Any other interface is refused with the out pointer already nulled, as COM requires.
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IAdviseSink)) return E_NOINTERFACE;
    *ppv = static_cast<IAdviseSink *>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
  // Reaching zero deletes nothing: the sinks are locals of the tests, and refs has to stay
  // readable after the last holder has let go.
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }
  void STDMETHODCALLTYPE OnDataChange(FORMATETC *, STGMEDIUM *) override { ++dataChanges; }
  void STDMETHODCALLTYPE OnViewChange(DWORD, LONG) override { ++viewChanges; }
  void STDMETHODCALLTYPE OnRename(IMoniker *) override {}
  void STDMETHODCALLTYPE OnSave() override {}
  void STDMETHODCALLTYPE OnClose() override {}
  // Starts at 0, not 1, so the count is exactly the references held by others.
  LONG refs = 0;
  int viewChanges = 0;
  int dataChanges = 0;
};

// Each test gets a fresh parent window, two picture files and a count of the server's live
// objects. Containers are locals of the test body and so are destroyed before TearDown runs, which
// is what lets it demand a count of zero.
class ContainerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes gtest skip the test body, so no test runs without the server.
    ASSERT_TRUE(server.Loaded()) << "qksample.dll beside the tests";
    // Created without WS_VISIBLE, so running the tests does not put this window on the screen.
    parent =
        CreateWindowExW(0, L"STATIC", L"parent", WS_OVERLAPPED, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, parent);
    red = dir.File(L"red.qkpic");
    blue = dir.File(L"blue.qkpic");
    ASSERT_TRUE(WritePicture(red, kRedGreen));
    ASSERT_TRUE(WritePicture(blue, kBlueYellow));
  }
  void TearDown() override {
    DestroyWindow(parent);
    EXPECT_EQ(0u, server.LiveObjects()) << "every hosted object released";
  }

  // A container set up as the report object sets its own.
  std::unique_ptr<TOleContainer> NewContainer(const std::wstring &caption = L"Vellox") {
    // The container's window is a child of parent, so the container has to go before TearDown
    // destroys that window.
    std::unique_ptr<TOleContainer> c(new TOleContainer(parent));
    c->SetCtl3D(false);
    c->SetAllowActiveDoc(false);
    c->SetAllowInPlace(false);
    c->SetAutoActivate(TAutoActivate::aaManual);
    c->SetBorderStyle(TBorderStyle::bsSingle);
    c->SetIconic(false);
    c->SetOldStreamFormat(false);
    // With automatic sizing the control follows the object's extent, which the test of the client
    // rectangle relies on.
    c->SetSizeMode(TSizeMode::smAutoSize);
    c->SetColor(0xFFFFFF);
    c->SetCaption(caption);
    return c;
  }

  // The stream starts empty, so the header is at offset 0 of the result and tests can use fixed
  // offsets. A failed save is reported with EXPECT because ASSERT cannot be used in a function
  // that returns a value.
  std::string Serialised(TOleContainer &c) {
    auto s = StreamOf("");
    EXPECT_EQ(S_OK, c.SaveToStream(s.Get()));
    return BytesOf(s.Get());
  }

  SampleServer server;
  TempDir dir;
  HWND parent = nullptr;
  std::wstring red, blue;
};

// The border style decides whether there is an edge at all, and the 3D setting decides which:
// WS_BORDER when it is off, WS_EX_CLIENTEDGE when it is on.
TEST_F(ContainerTest, BorderAndThreeDLookGiveTheWindowStyles) {
  struct Case {
    bool ctl3d;
    TBorderStyle border;
    bool border_style;
    bool client_edge;
  } cases[] = {
      {false, TBorderStyle::bsSingle, true, false},
      {true, TBorderStyle::bsSingle, false, true},
      {false, TBorderStyle::bsNone, false, false},
      {true, TBorderStyle::bsNone, false, false},
  };
  // One container goes through every row, so a setter must also clear what the previous row left:
  // going from the first row to the second has to remove WS_BORDER as well as add the client edge.
  TOleContainer c(parent);
  EXPECT_EQ(parent, GetParent(c.Handle()));
  EXPECT_FALSE(IsWindowVisible(c.Handle())) << "the control is never shown";
  for (const Case &k : cases) {
    SCOPED_TRACE(std::to_string(k.ctl3d) + " " + std::to_string(static_cast<int>(k.border)));
    c.SetCtl3D(k.ctl3d);
    c.SetBorderStyle(k.border);
    EXPECT_EQ(k.border_style, (GetWindowLongW(c.Handle(), GWL_STYLE) & WS_BORDER) != 0);
    EXPECT_EQ(k.client_edge, (GetWindowLongW(c.Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE) != 0);
  }
}

TEST_F(ContainerTest, FileBecomesAnEmbeddedObjectThatKnowsTheCaption) {
  auto c = NewContainer(L"report.qkp");
  ASSERT_EQ(S_OK, c->CreateObjectFromFile(red, false));
  ASSERT_TRUE(c->HasObject());
  EXPECT_FALSE(c->Linked());
  EXPECT_EQ(static_cast<DWORD>(DVASPECT_CONTENT), c->DrawAspect());
  auto picture = PictureOf(*c);
  ASSERT_TRUE(picture);
  EXPECT_EQ(L"storage", OriginOf(picture.Get())) << "an embedded copy of the file's data, not the file";
  EXPECT_EQ(kRedGreen.cells, CellsOf(picture.Get()));
  std::vector<std::wstring> log = server.TakeLog();
  // The server did load the file, although the hosted object reports a storage as its origin: the
  // file is read on the way to the embedded copy.
  EXPECT_TRUE(Contains(log, L"Load file '" + red + L"'"));
  EXPECT_TRUE(Contains(log, L"SetHostNames 'content_container_test' 'report.qkp'"));
  // Size mode automatic: the control takes the extent, 1000 x 500 HIMETRIC at 96 pixels per inch.
  RECT client;
  GetClientRect(c->Handle(), &client);
  // An inch is 2540 HIMETRIC, so the width is 1000 * 96 / 2540 = 37.8, rounded to 38, and the
  // height 500 * 96 / 2540 = 18.9, rounded to 19. The client rectangle leaves out the border.
  EXPECT_EQ(38, client.right);
  EXPECT_EQ(19, client.bottom);

  c->SetCaption(L"other.qkp");
  // Both strings are allocated by the callee and owned by the caller, hence the owning wrappers.
  qk::UniqueBstr app, name;
  ASSERT_EQ(S_OK, picture->GetHostNames(app.put(), name.put()));
  EXPECT_EQ(L"content_container_test", Text(app.get())) << "the module holding the container, without extension";
  EXPECT_EQ(L"other.qkp", Text(name.get())) << "a new caption reaches the hosted object at once";
}

TEST_F(ContainerTest, FailedCreationKeepsThePreviousObject) {
  std::wstring text = dir.File(L"notes.txt");
  std::wstring broken = dir.File(L"broken.qkpic");
  ASSERT_TRUE(WriteBytes(text, "no server for this"));
  // The size line announces 2 by 2 but a single colour follows, so this file has the right
  // extension and a server, and fails while its content is loaded.
  ASSERT_TRUE(WriteBytes(broken, "QKPICTURE 1\n2 2\nff0000\n"));
  auto c = NewContainer();
  ASSERT_EQ(S_OK, c->CreateObjectFromFile(red, false));
  // The three files fail at different stages: nothing to open, no server for the content, and a
  // server that rejects the content. The old object must outlive each of them, so it can be
  // replaced only after the new one is complete.
  for (const std::wstring &file : {dir.File(L"missing.qkpic"), text, broken}) {
    SCOPED_TRACE(Ansi(file));
    EXPECT_TRUE(FAILED(c->CreateObjectFromFile(file, false)));
    auto picture = PictureOf(*c);
    ASSERT_TRUE(picture);
    EXPECT_EQ(kRedGreen.cells, CellsOf(picture.Get()));
  }
  // Just the first object is left, so the failed attempts leave no half-made object behind.
  EXPECT_EQ(1u, server.LiveObjects());
}

TEST_F(ContainerTest, SerialisationIsSignatureAspectCountAndCompoundFile) {
  auto c = NewContainer();
  ASSERT_EQ(S_OK, c->CreateObjectFromFile(red, false));
  auto s = StreamOf("lead");
  LARGE_INTEGER end = {};
  // Moves past "lead", so that the save starts at offset 4 and shows it neither rewinds nor
  // overwrites.
  ASSERT_EQ(S_OK, s->Seek(end, STREAM_SEEK_END, nullptr));
  ASSERT_EQ(S_OK, c->SaveToStream(s.Get()));
  std::string bytes = BytesOf(s.Get());
  // 4 bytes of lead, 12 of header, and more than the 512 bytes that a compound file's own header
  // takes.
  ASSERT_GT(bytes.size(), 4u + 12u + 512u);
  EXPECT_EQ("lead", bytes.substr(0, 4)) << "written at the stream's position";
  std::string saved = bytes.substr(4);
  EXPECT_EQ("BDOC", saved.substr(0, 4));
  EXPECT_EQ(static_cast<uint32_t>(DVASPECT_CONTENT), U32(saved, 4));
  // The count leaves out the 12 bytes of signature, aspect and count: 2060 saved bytes would carry
  // 2048.
  EXPECT_EQ(saved.size() - 12, U32(saved, 8)) << "the byte count covers the rest";
  // The eight bytes that open every compound file.
  EXPECT_EQ(std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8), saved.substr(12, 8));

  auto d = NewContainer();
  auto in = StreamOf(saved);
  ASSERT_EQ(S_OK, d->LoadFromStream(in.Get()));
  auto copy = PictureOf(*d);
  ASSERT_TRUE(copy);
  EXPECT_EQ(kRedGreen.cells, CellsOf(copy.Get()));
  // Changed through the server's interface, with no call telling the container; the save below
  // must still pick it up.
  ASSERT_EQ(S_OK, copy->SetCell(0, 0, RGB(1, 2, 3)));
  EXPECT_EQ(kRedGreen.cells, CellsOf(PictureOf(*c).Get())) << "the loaded copy is independent";
  auto e = NewContainer();
  // A second round trip, from d to e. Element 0 is cell (0, 0), the one just changed.
  auto again = StreamOf(Serialised(*d));
  ASSERT_EQ(S_OK, e->LoadFromStream(again.Get()));
  EXPECT_EQ(RGB(1, 2, 3), CellsOf(PictureOf(*e).Get())[0]) << "a change in the server is saved with the object";
}

TEST_F(ContainerTest, IconAspectIsStoredAndRestored) {
  auto c = NewContainer();
  ASSERT_EQ(S_OK, c->CreateObjectFromFile(red, true));
  EXPECT_EQ(static_cast<DWORD>(DVASPECT_ICON), c->DrawAspect());
  std::string saved = Serialised(*c);
  EXPECT_EQ(static_cast<uint32_t>(DVASPECT_ICON), U32(saved, 4));
  auto d = NewContainer();
  auto in = StreamOf(saved);
  // NewContainer switched the icon off for d, so an icon aspect afterwards can only have come from
  // the stream.
  ASSERT_EQ(S_OK, d->LoadFromStream(in.Get()));
  EXPECT_EQ(static_cast<DWORD>(DVASPECT_ICON), d->DrawAspect());
  d->SetIconic(false);
  EXPECT_EQ(static_cast<DWORD>(DVASPECT_CONTENT), d->DrawAspect());
}

TEST_F(ContainerTest, SavingAndLoadingNeedAnObjectAndTheCurrentFormat) {
  auto c = NewContainer();
  auto s = StreamOf("");
  // The empty container is detected before the first write, so the caller's stream is not left
  // with a partial header.
  EXPECT_EQ(OLE_E_BLANK, c->SaveToStream(s.Get()));
  EXPECT_EQ(0u, BytesOf(s.Get()).size()) << "nothing written";
  ASSERT_EQ(S_OK, c->CreateObjectFromFile(red, false));
  std::string saved = Serialised(*c);
  c->SetOldStreamFormat(true);
  EXPECT_EQ(E_NOTIMPL, c->SaveToStream(s.Get()));
  auto in = StreamOf(saved);
  EXPECT_EQ(E_NOTIMPL, c->LoadFromStream(in.Get()));
  // The old format is still switched on here, so E_POINTER instead of E_NOTIMPL shows that the
  // null check comes first.
  EXPECT_EQ(E_POINTER, c->LoadFromStream(nullptr));
}

// Each case damages one thing in a good serialisation and checks both the error and how far the
// stream was read. The header is 12 bytes: signature at 0, aspect at 4, byte count at 8. A
// position of 12 means the data was never touched.
TEST_F(ContainerTest, BadSerialisationsFailWithoutReadingPastTheirEnd) {
  auto source = NewContainer();
  ASSERT_EQ(S_OK, source->CreateObjectFromFile(blue, false));
  const std::string good = Serialised(*source);
  struct Case {
    const char *name;
    std::function<std::string()> make;
    HRESULT expected;
    ULONGLONG position;  // where the stream is left
  } cases[] = {
      {"empty", [] { return std::string(); }, STG_E_READFAULT, 0},
      {"header cut short", [&] { return good.substr(0, 11); }, STG_E_READFAULT, 11},
      {"wrong signature",
       [&] {
         // Turns "BDOC" into "BDOX". The whole header is read before it is judged, so the position
         // is 12 and not 4.
         std::string b = good;
         b[3] = 'X';
         return b;
       },
       STG_E_INVALIDHEADER, 12},
      {"byte count 0",
       [&] {
         // An empty body is treated as a bad header, not as a short read.
         std::string b = good;
         PutU32(&b, 8, 0);
         return b;
       },
       STG_E_INVALIDHEADER, 12},
      {"byte count one more than follows",
       [&] {
         // The stream stays at 12, so the count is compared with what is left before any of the
         // data is read.
         std::string b = good;
         PutU32(&b, 8, U32(good, 8) + 1);
         return b;
       },
       STG_E_READFAULT, 12},
      {"byte count 4 GiB - 1",
       [&] {
         // The largest count the field can hold. It must be turned down by the same comparison,
         // before it could serve as an allocation size.
         std::string b = good;
         PutU32(&b, 8, 0xFFFFFFFF);
         return b;
       },
       STG_E_READFAULT, 12},
      {"not a compound file",
       [&] {
         // Spoils the first byte of the compound file's signature. Header and count are still
         // right, so all the data is consumed before the content is refused.
         std::string b = good;
         b[12] = 0;
         return b;
       },
       STG_E_DOCFILECORRUPT, good.size()},
  };
  auto c = NewContainer();
  // This container holds red while the damaged data comes from blue, so even a partly accepted
  // load would show in the cells.
  ASSERT_EQ(S_OK, c->CreateObjectFromFile(red, false));
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    auto in = StreamOf(k.make());
    EXPECT_EQ(k.expected, c->LoadFromStream(in.Get()));
    LARGE_INTEGER zero = {};
    ULARGE_INTEGER at = {};
    // Seeking by zero from the current position reports that position without moving it.
    in->Seek(zero, STREAM_SEEK_CUR, &at);
    EXPECT_EQ(k.position, at.QuadPart);
    EXPECT_EQ(kRedGreen.cells, CellsOf(PictureOf(*c).Get())) << "the previous object stays";
  }
  // One object in source and one in c: the failed loads added none.
  EXPECT_EQ(2u, server.LiveObjects());
}

// The stored compound file of a saved two-cell picture, with the places of its parts read from
// the file: the directory's sectors (its chain in the FAT), the root entry, its child (the
// picture's stream, in the mini stream) and an entry the tree does not reach. Wine's storage
// leaves stale bytes in entries it does not use; nothing reaches them from the tree.
class StoredFileTest : public ContainerTest {
 protected:
  void SetUp() override {
    ContainerTest::SetUp();
    auto c = NewContainer();
    ASSERT_EQ(S_OK, c->CreateObjectFromFile(red, false));
    // Drops the container's 12-byte header, so offsets below count from the start of the compound
    // file.
    file = Serialised(*c).substr(12);
    ASSERT_GE(file.size(), 4u * 512u);
    ASSERT_EQ(1u, U32(file, 0x2C)) << "one FAT sector";
    // The header of the compound file fills the first 512 bytes, so sector n begins at (n + 1) *
    // 512; sector 0 is at 512. The field at 0x4C names the first FAT sector and the one at 0x3C
    // the first mini FAT sector.
    fat = (U32(file, 0x4C) + 1) * 512;
    miniFat = (U32(file, 0x3C) + 1) * 512;
    // Follows the directory's chain: each FAT entry is four bytes and names the next sector, and
    // 0xFFFFFFFE ends the chain. The limit of 8 stops the walk if the chain never ends.
    for (uint32_t sector = U32(file, 0x30); sector != 0xFFFFFFFE && directory.size() < 8;
         sector = U32(file, fat + 4 * sector))
      directory.push_back(sector);
    // Offset 0x4C of an entry is its child. "No child" is 0xFFFFFFFF, which becomes a huge number
    // in the comparison below and so fails it.
    picture = static_cast<int>(U32(file, Entry(0) + 0x4C));
    ASSERT_LT(static_cast<size_t>(picture), 4 * directory.size());
    // Names are stored as UTF-16: nine letters and a terminator make 20 bytes. The explicit length
    // keeps the NULs in the literal from ending the string early.
    ASSERT_EQ(0, file.compare(Entry(picture), 20, std::string("Q\0k\0P\0i\0c\0t\0u\0r\0e\0\0\0", 20)))
        << "the root's child is the picture's stream";
    // Streams under 4096 bytes live in the mini stream and are chained through the mini FAT, which
    // the damage cases edit.
    ASSERT_LT(U32(file, Entry(picture) + 0x78), 4096u) << "a small stream, in the mini stream";
    freeEntry = picture == 1 ? 2 : 1;  // nothing reaches it, whatever bytes it holds
    ASSERT_LT(static_cast<size_t>(freeEntry), 4 * directory.size());
  }
  // A directory sector holds four entries of 128 bytes. Entry 5 with directory[1] equal to 3 is at
  // (3 + 1) * 512 + 128 * 1 = 2176. The index must lie within the sectors collected in SetUp.
  size_t Entry(int i) const { return (directory[static_cast<size_t>(i) / 4] + 1) * 512 + 128 * (i % 4); }
  // The bytes checked and opened in place, as a load does.
  HRESULT Copy(const std::string &bytes, ComPtr<IStorage> *storage = nullptr) {
    // At least one byte is asked for, because a moveable block of size 0 is created in the
    // discarded state and could not be locked.
    qk::UniqueHGlobal block(GlobalAlloc(GMEM_MOVEABLE, bytes.size() ? bytes.size() : 1));
    if (!block) return E_OUTOFMEMORY;
    HRESULT hr;
    {
      // The lock ends with this scope, before the block is handed over for opening.
      qk::GlobalLockGuard data(block.get());
      std::memcpy(data.bytes(), bytes.data(), bytes.size());
      hr = CheckCompoundFile(data.bytes(), bytes.size());
    }
    // Refused bytes never reach OpenCompoundFile, so the result for a damaged file comes from the
    // check alone.
    if (FAILED(hr)) return hr;
    ComPtr<ILockBytes> lockBytes;
    ComPtr<IStorage> copy;
    hr = OpenCompoundFile(block.release(), lockBytes.GetAddressOf(), copy.GetAddressOf());  // it takes the block
    // The local lock bytes are released on return, so the storage passed out lives on its own
    // reference to them.
    if (storage) *storage = copy;
    return hr;
  }
  static std::string StreamText(IStorage *storage, const wchar_t *name) {
    ComPtr<IStream> stream;
    // A missing stream gives "(none)", which keeps it apart from a stream that is present and
    // empty. Streams inside a storage must be opened with exclusive sharing.
    if (FAILED(storage->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream))) return "(none)";
    return BytesOf(stream.Get());
  }
  // Makes the free entry a stream named "B" with the given mini-stream start and size, linked
  // as the left sibling of the picture's stream (a shorter name sorts first in the tree).
  void AddSecondStream(uint32_t start, uint32_t size) {
    // Starting from zeros clears any stale bytes and leaves the upper half of the size at 0.
    std::string entry(128, '\0');
    entry[0] = 'B';
    // The name's length in bytes, terminator included: "B" and its NUL are two UTF-16 units, so 4.
    // The next byte set, at 0x42, is the entry's type, where 2 means a stream.
    entry[0x40] = 4;
    entry[0x42] = 2;
    // 0xFFFFFFFF means no entry; left sibling, right sibling and child are all set to it, making
    // this a leaf.
    PutU32(&entry, 0x44, 0xFFFFFFFF);
    PutU32(&entry, 0x48, 0xFFFFFFFF);
    PutU32(&entry, 0x4C, 0xFFFFFFFF);
    PutU32(&entry, 0x74, start);
    PutU32(&entry, 0x78, size);
    // Replaces 128 bytes with 128 bytes, so the offsets found in SetUp stay valid.
    file.replace(Entry(freeEntry), 128, entry);
    // The change goes into the fixture's own file, so later uses in the same test see the second
    // stream too.
    PutU32(&file, Entry(picture) + 0x44, static_cast<uint32_t>(freeEntry));
  }
  std::string file;
  std::vector<uint32_t> directory;
  size_t fat = 0, miniFat = 0;
  int picture = 0, freeEntry = 0;
};

TEST_F(StoredFileTest, SoundFileIsCopiedWithClassAndStreams) {
  // An empty stream has no sectors: its start is the end-of-chain mark and its size is 0. The
  // check has to accept this.
  AddSecondStream(0xFFFFFFFE, 0);
  ComPtr<IStorage> copy;
  ASSERT_EQ(S_OK, Copy(file, &copy));
  STATSTG stat = {};
  // Without the name there is no string for the caller to free.
  ASSERT_EQ(S_OK, copy->Stat(&stat, STATFLAG_NONAME));
  EXPECT_TRUE(IsEqualCLSID(CLSID_QkSamplePicture, stat.clsid));
  EXPECT_EQ(PictureText(kRedGreen), StreamText(copy.Get(), L"QkPicture"));
  EXPECT_EQ("", StreamText(copy.Get(), L"B")) << "the empty second stream is there too";
}

// Each case breaks one structural rule of an otherwise sound file: the entries must form a tree,
// chains must end and stay inside the file, and sizes must fit their chains. Several of these
// would send a plain walk round for ever or out of the buffer.
TEST_F(StoredFileTest, DamagedStructuresAreRefusedBeforeTheSystemSeesThem) {
  const uint32_t directorySector = directory[0];
  // A number of a mini sector, not of a sector, so it indexes the mini FAT.
  const uint32_t pictureStart = U32(file, Entry(picture) + 0x74);
  struct Case {
    const char *name;
    // Edits a copy of the sound file in place. As an example, a size of 4000 is still below 4096,
    // so the stream stays in the mini stream, but it needs 63 mini sectors of 64 bytes and its
    // chain is shorter. A name length of 66 exceeds the 64 bytes of the name field.
    std::function<void(std::string &)> damage;
  } cases[] = {
      {"sibling is the entry itself", [&](std::string &f) { PutU32(&f, Entry(picture) + 0x44, picture); }},
      {"child of the root is the root", [&](std::string &f) { PutU32(&f, Entry(0) + 0x4C, 0); }},
      {"child beyond the directory", [&](std::string &f) { PutU32(&f, Entry(0) + 0x4C, 100000); }},
      {"unused entry in the tree",
       [&](std::string &f) {
         // The entry may hold stale bytes, so it is wiped first; an all-zero entry has type 0,
         // unused, which may not be linked into the tree.
         f.replace(Entry(freeEntry), 128, std::string(128, '\0'));
         PutU32(&f, Entry(0) + 0x4C, freeEntry);
       }},
      {"directory chain loops", [&](std::string &f) { PutU32(&f, fat + 4 * directorySector, directorySector); }},
      {"directory beyond the file", [](std::string &f) { PutU32(&f, 0x30, 100000); }},
      {"directory in the FAT's sector", [&](std::string &f) { PutU32(&f, 0x30, U32(f, 0x4C)); }},
      {"no FAT sector", [](std::string &f) { PutU32(&f, 0x2C, 0); }},
      {"more FAT sectors than the file holds", [](std::string &f) { PutU32(&f, 0x2C, 1000); }},
      {"mini chain loops", [&](std::string &f) { PutU32(&f, miniFat + 4 * pictureStart, pictureStart); }},
      {"stream longer than its chain", [&](std::string &f) { PutU32(&f, Entry(picture) + 0x78, 4000); }},
      {"stream size beyond the file", [&](std::string &f) { PutU32(&f, Entry(picture) + 0x78, 0x7FFFFFFF); }},
      {"root is a plain storage", [&](std::string &f) { f[Entry(0) + 0x42] = 1; }},
      {"name without terminator room", [&](std::string &f) { f[Entry(picture) + 0x40] = 66; }},
      {"sector size of version 4 in version 3", [](std::string &f) { f[0x1E] = 12; }},
      {"cut inside the directory", [&](std::string &f) { f.resize(Entry(picture) + 64); }},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    // A fresh copy for each case, so that damage does not add up and each refusal has one cause.
    std::string damaged = file;
    k.damage(damaged);
    EXPECT_EQ(STG_E_DOCFILECORRUPT, Copy(damaged));
  }
  SCOPED_TRACE("two streams sharing a mini sector");
  // Both streams now start in the same mini sector. This runs last because it changes the
  // fixture's file, from which the cases above take their copies.
  AddSecondStream(pictureStart, 30);
  EXPECT_EQ(STG_E_DOCFILECORRUPT, Copy(file));
}

TEST_F(ContainerTest, VerbsRunOnTheHostedObject) {
  auto c = NewContainer();
  EXPECT_EQ(OLE_E_BLANK, c->DoVerb(OLEIVERB_SHOW));
  ASSERT_EQ(S_OK, c->CreateObjectFromFile(red, false));
  // Drops what creation logged, so the entry found below comes from the verb.
  server.TakeLog();
  EXPECT_EQ(S_OK, c->DoVerb(OLEIVERB_SHOW));
  // OLEIVERB_SHOW has the value -1, and the log shows it reaching the server unchanged.
  EXPECT_TRUE(Contains(server.TakeLog(), L"DoVerb -1"));
}

TEST_F(ContainerTest, ServerChangeReachesViewAndDataSinks) {
  auto c = NewContainer();
  ASSERT_EQ(S_OK, c->CreateObjectFromFile(red, false));
  // These are locals, so both connections must be undone before the test ends, or the hosted
  // object would keep pointers to sinks that no longer exist.
  CountingSink viewSink, dataSink;
  ComPtr<IViewObject> view;
  ComPtr<IDataObject> dataObject;
  ASSERT_EQ(S_OK, c->OleObjectInterface().As(&view));
  ASSERT_EQ(S_OK, c->OleObjectInterface().As(&dataObject));
  ASSERT_EQ(S_OK, view->SetAdvise(DVASPECT_CONTENT, 0, &viewSink));
  // Format 0 with aspect index -1 and no medium asks about data in general, not one format.
  // ADVF_NODATA asks for the notice without the data being rendered.
  FORMATETC any = {0, nullptr, DVASPECT_CONTENT, -1, TYMED_NULL};
  DWORD connection = 0;
  ASSERT_EQ(S_OK, dataObject->DAdvise(&any, ADVF_NODATA, &dataSink, &connection));
  ASSERT_EQ(S_OK, PictureOf(*c)->SetCell(1, 0, RGB(9, 9, 9)));
  // One changed cell gives exactly one notice to each sink, and of its own kind: view changes
  // through IViewObject, data changes through IDataObject.
  EXPECT_EQ(1, viewSink.viewChanges);
  EXPECT_EQ(0, viewSink.dataChanges);
  EXPECT_EQ(1, dataSink.dataChanges);
  EXPECT_EQ(0, dataSink.viewChanges);
  EXPECT_EQ(S_OK, dataObject->DUnadvise(connection));
  // A view object has a single advise slot and no connection number; setting a null sink empties
  // it.
  view->SetAdvise(DVASPECT_CONTENT, 0, nullptr);
  EXPECT_EQ(0, viewSink.refs);
  EXPECT_EQ(0, dataSink.refs);
}

TEST_F(ContainerTest, LettingTheObjectGoReleasesItsViewSink) {
  auto c = NewContainer();
  ASSERT_EQ(S_OK, c->CreateObjectFromFile(red, false));
  CountingSink sink;
  {
    // Scoped so that the test's own reference to the object is gone before the object is replaced;
    // otherwise that reference would keep it alive and the counts below would be off.
    ComPtr<IViewObject> view;
    ASSERT_EQ(S_OK, c->OleObjectInterface().As(&view));
    ASSERT_EQ(S_OK, view->SetAdvise(DVASPECT_CONTENT, 0, &sink));
  }
  EXPECT_EQ(1, sink.refs) << "the hosted object holds the sink";
  ASSERT_EQ(S_OK, PictureOf(*c)->SetCell(1, 0, RGB(9, 9, 9)));
  EXPECT_EQ(1, sink.viewChanges);
  server.TakeLog();
  ASSERT_EQ(S_OK, c->CreateObjectFromFile(blue, false)) << "replacing the object";
  EXPECT_EQ(0, sink.refs) << "the replaced object let the sink go";
  std::vector<std::wstring> log = server.TakeLog();
  // OLECLOSE_NOSAVE has the value 1.
  EXPECT_TRUE(Contains(log, L"Close 1")) << "closed without saving";
  EXPECT_TRUE(Contains(log, L"SetClientSite null"));
  EXPECT_EQ(1u, server.LiveObjects());

  {
    ComPtr<IViewObject> view;
    ASSERT_EQ(S_OK, c->OleObjectInterface().As(&view));
    // The same sink goes to the second object, to check that DestroyObject lets it go just as
    // replacing the object did.
    ASSERT_EQ(S_OK, view->SetAdvise(DVASPECT_CONTENT, 0, &sink));
  }
  c->DestroyObject();
  EXPECT_FALSE(c->HasObject());
  EXPECT_EQ(0, sink.refs);
  EXPECT_EQ(0u, server.LiveObjects());
}

// ---- the Insert Object dialog ----

// Drives the system's modal dialog from inside its loop: a CBT hook sees the dialog's window
// created and arms a timer; the timer runs the step. A watchdog cancels a dialog still up.
class DialogDriver {
 public:
  // Must be constructed before the dialog opens and on the same thread, since the hook covers the
  // current thread alone. There is one current_, so one driver can exist at a time.
  explicit DialogDriver(std::function<void(HWND)> step) : step_(std::move(step)) {
    current_ = this;
    hook_ = SetWindowsHookExW(WH_CBT, Cbt, nullptr, GetCurrentThreadId());
  }
  ~DialogDriver() {
    if (hook_) UnhookWindowsHookEx(hook_);
    // Still set when the dialog closed in time; a watchdog left running could fire into a later
    // test's driver.
    if (watchdog_) KillTimer(nullptr, watchdog_);
    current_ = nullptr;
  }
  bool Ran() const { return ran_; }
  bool TimedOut() const { return timedOut_; }

 private:
  static LRESULT CALLBACK Cbt(int code, WPARAM wParam, LPARAM lParam) {
    // Windows reports creation before the window is finished. Only the first dialog is taken, so
    // message boxes or nested dialogs that follow are ignored.
    if (code == HCBT_CREATEWND && current_ && !current_->dialog_) {
      wchar_t cls[32] = L"";
      GetClassNameW(reinterpret_cast<HWND>(wParam), cls, 32);
      // "#32770" is the class name Windows gives to dialog boxes.
      if (std::wstring(cls) == L"#32770") {
        current_->dialog_ = reinterpret_cast<HWND>(wParam);
        // The dialog's controls do not exist yet at this point, so the step waits 50 ms. The timer
        // belongs to the thread and is dispatched by the modal loop itself, which is the code
        // running while the caller is blocked.
        SetTimer(nullptr, 0, 50, Step);
        current_->watchdog_ = SetTimer(nullptr, 0, 5000, Watchdog);
      }
    }
    // The next hook's answer is passed on, because a nonzero result here would stop the window
    // from being created.
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }
  static void CALLBACK Step(HWND, UINT, UINT_PTR id, DWORD) {
    // Timers repeat until killed, so this makes it fire once.
    KillTimer(nullptr, id);
    if (!current_ || current_->ran_) return;
    // Set before the step runs, because the step may pump messages and let another timer in.
    current_->ran_ = true;
    current_->step_(current_->dialog_);
  }
  static void CALLBACK Watchdog(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    if (!current_) return;
    // The timer is already killed; zero keeps the destructor from killing that id again.
    current_->watchdog_ = 0;
    current_->timedOut_ = true;
    // Posted, so the dialog handles it in its own loop as a press of Cancel and the blocked call
    // returns, leaving the test to fail on TimedOut.
    PostMessageW(current_->dialog_, WM_COMMAND, IDCANCEL, 0);
  }

  std::function<void(HWND)> step_;
  HHOOK hook_ = nullptr;
  HWND dialog_ = nullptr;
  UINT_PTR watchdog_ = 0;
  bool ran_ = false;
  bool timedOut_ = false;
  // Hook and timer callbacks receive no user data, so they find the driver through this pointer.
  static DialogDriver *current_;
};
DialogDriver *DialogDriver::current_ = nullptr;

TEST_F(ContainerTest, InsertObjectDialogCancelledKeepsTheObject) {
  auto c = NewContainer();
  ASSERT_EQ(S_OK, c->CreateObjectFromFile(red, false));
  // The driver is in place before the call, which does not return until the dialog has closed.
  DialogDriver driver([](HWND dialog) { Press(dialog, L"Cancel"); });
  EXPECT_FALSE(c->InsertObjectDialog(parent));
  EXPECT_TRUE(driver.Ran());
  EXPECT_FALSE(driver.TimedOut());
  EXPECT_EQ(kRedGreen.cells, CellsOf(PictureOf(*c).Get()));
}

TEST_F(ContainerTest, InsertObjectDialogListsTheSampleServerAndCreatesANewObject) {
  auto c = NewContainer(L"Vellox");
  ASSERT_EQ(S_OK, c->CreateObjectFromFile(red, false));
  bool listed = false;
  DialogDriver driver([&](HWND dialog) {
    HWND list = FindControl(dialog, L"ListBox", nullptr);
    // Starting at -1 searches the whole list; a missing name gives LB_ERR, which is -1.
    listed = SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                          reinterpret_cast<LPARAM>(QKSAMPLE_USERTYPE)) >= 0;
    ChooseClass(dialog, QKSAMPLE_USERTYPE);
    Press(dialog, L"OK");
  });
  // Clears the entries of the first creation, so InitNew and the host names below belong to the
  // inserted object.
  server.TakeLog();
  ASSERT_TRUE(c->InsertObjectDialog(parent));
  EXPECT_FALSE(driver.TimedOut());
  EXPECT_TRUE(listed) << "registered as insertable";
  auto picture = PictureOf(*c);
  ASSERT_TRUE(picture);
  EXPECT_EQ(L"new", OriginOf(picture.Get())) << "a new object of the chosen class";
  std::vector<std::wstring> log = server.TakeLog();
  EXPECT_TRUE(Contains(log, L"InitNew"));
  EXPECT_TRUE(Contains(log, L"SetHostNames 'content_container_test' 'Vellox'"));
  EXPECT_EQ(1u, server.LiveObjects()) << "the previous object was let go";
  std::string saved = Serialised(*c);
  EXPECT_EQ("BDOC", saved.substr(0, 4)) << "the inserted object saves like any other";
}

TEST_F(ContainerTest, InsertObjectDialogCreatesFromAFile) {
  auto c = NewContainer();
  std::wstring file = blue;
  DialogDriver driver([&](HWND dialog) {
    HWND fromFile = RadioButton(dialog, 1);  // "Create From File"
    // A click message makes the dialog react as to a user, switching from creating by class to
    // creating from a file before the name is filled in.
    SendMessageW(fromFile, BM_CLICK, 0, 0);
    SetWindowTextW(FindControl(dialog, L"Edit", nullptr), file.c_str());
    Press(dialog, L"OK");
  });
  ASSERT_TRUE(c->InsertObjectDialog(parent));
  EXPECT_FALSE(driver.TimedOut());
  auto picture = PictureOf(*c);
  ASSERT_TRUE(picture);
  EXPECT_EQ(kBlueYellow.cells, CellsOf(picture.Get()));
  EXPECT_FALSE(c->Linked()) << "linking is switched off in the dialog";
}

// ---- choosing between the wide and the ANSI Insert Object ----

// Stand-ins for the two entry points: each records the request it was given and answers as told.
struct InsertEntries {
  // The entry points are plain function pointers without context, so they find their record here.
  // A test sets it before the call and clears it afterwards, as the record is a local.
  static InsertEntries *current;
  UINT wideResult = OLEUI_CANCEL;
  DWORD wideError = ERROR_SUCCESS;
  // Tells whether the call makes a window at all, which is what sets a real dialog apart from a
  // stub with the same result and error.
  bool wideCreatesWindow = false;
  std::wstring wideChooses;  // a file name the wide form puts into the buffer
  UINT ansiResult = OLEUI_OK;
  std::string ansiChooses;  // a file name (ANSI) the ANSI form puts into its buffer
  int wideCalls = 0, ansiCalls = 0;
  // A shallow copy: its lpszFile points to a buffer of the caller that may be gone after the call,
  // so the text is kept separately in ansiSawFile.
  OLEUIINSERTOBJECTA ansiSaw = {};
  std::string ansiSawFile;

  static UINT WINAPI Wide(LPOLEUIINSERTOBJECTW io) {
    InsertEntries &e = *current;
    ++e.wideCalls;
    if (e.wideCreatesWindow) {
      HWND w = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, io->hWndOwner, nullptr, nullptr, nullptr);
      DestroyWindow(w);
    }
    if (!e.wideChooses.empty()) {
      // wcsncpy adds no terminator when the name fills the space, hence the explicit one.
      wcsncpy(io->lpszFile, e.wideChooses.c_str(), io->cchFile - 1);
      io->lpszFile[io->cchFile - 1] = 0;
      io->dwFlags |= IOF_SELECTCREATEFROMFILE;
    }
    // Comes last, because creating and destroying the window may change the last error.
    SetLastError(e.wideError);
    return e.wideResult;
  }
  static UINT WINAPI Ansi(LPOLEUIINSERTOBJECTA io) {
    InsertEntries &e = *current;
    ++e.ansiCalls;
    // Recorded before the flags and the class are altered below, so the tests see the request as
    // it arrived.
    e.ansiSaw = *io;
    e.ansiSawFile = io->lpszFile;
    if (!e.ansiChooses.empty()) {
      strncpy(io->lpszFile, e.ansiChooses.c_str(), io->cchFile - 1);
      // Swaps one choice for the other and leaves the remaining flags as they came.
      io->dwFlags = (io->dwFlags & ~IOF_SELECTCREATENEW) | IOF_SELECTCREATEFROMFILE;
      io->clsid = CLSID_QkSamplePicture;
    }
    return e.ansiResult;
  }
};
InsertEntries *InsertEntries::current = nullptr;

struct InsertRequest {
  // Far more than MAX_PATH, so names in the extended-length form fit.
  std::vector<wchar_t> file = std::vector<wchar_t>(32768, L'\0');
  IOleObject *created = nullptr;
  OLEUIINSERTOBJECTW io = {};
  // The request points at this object's own file and created members, so it is to be used in
  // place; a copy would still point into the original.
  InsertRequest() {
    io.cbStruct = sizeof io;
    io.dwFlags = IOF_SELECTCREATENEW | IOF_DISABLELINK;
    io.lpszFile = file.data();
    io.cchFile = static_cast<UINT>(file.size());
    io.iid = IID_IOleObject;
    io.oleRender = OLERENDER_DRAW;
    io.ppvObj = reinterpret_cast<void **>(&created);
  }
};

// Taken together the rows say: fall back when no window appeared and either the error is "not
// implemented" or the result is OLEUI_FALSE. The first and fifth rows differ in the window alone
// and go opposite ways. A fallback returns the ANSI form's answer, which is OLEUI_OK by default
// here.
TEST(InsertObjectForm, FallsBackToAnsiOnlyWhereTheWideEntryIsNotImplemented) {
  struct Case {
    const char *name;
    UINT wideResult;
    DWORD wideError;
    bool wideCreatesWindow;
    bool fallsBack;
    UINT result;
  } cases[] = {
      {"a stub: OLEUI_FALSE at once, not implemented", OLEUI_FALSE, ERROR_CALL_NOT_IMPLEMENTED, false, true, OLEUI_OK},
      {"a stub that sets no error", OLEUI_FALSE, ERROR_SUCCESS, false, true, OLEUI_OK},
      {"a stub that answers cancel but says not implemented", OLEUI_CANCEL, ERROR_CALL_NOT_IMPLEMENTED, false, true,
       OLEUI_OK},
      {"the user cancelled the dialog", OLEUI_CANCEL, ERROR_SUCCESS, true, false, OLEUI_CANCEL},
      {"the dialog came up and failed", OLEUI_FALSE, ERROR_CALL_NOT_IMPLEMENTED, true, false, OLEUI_FALSE},
      {"an error about the request, no dialog", OLEUI_IOERR_LPSZFILEINVALID, ERROR_SUCCESS, false, false,
       OLEUI_IOERR_LPSZFILEINVALID},
      {"accepted", OLEUI_OK, ERROR_SUCCESS, true, false, OLEUI_OK},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    InsertEntries e;
    e.wideResult = c.wideResult;
    e.wideError = c.wideError;
    e.wideCreatesWindow = c.wideCreatesWindow;
    InsertEntries::current = &e;
    InsertRequest r;
    // Preset to the opposite of what is expected, so a call that never writes the flag fails the
    // check.
    bool usedAnsi = !c.fallsBack;
    EXPECT_EQ(c.result, QkInsertObjectDialog(r.io, InsertEntries::Wide, InsertEntries::Ansi, &usedAnsi));
    InsertEntries::current = nullptr;
    EXPECT_EQ(1, e.wideCalls);
    EXPECT_EQ(c.fallsBack ? 1 : 0, e.ansiCalls);
    EXPECT_EQ(c.fallsBack, usedAnsi);
  }
}

TEST(InsertObjectForm, TheAnsiFormGetsTheSameRequestAndItsChoiceComesBackWide) {
  InsertEntries e;
  // OLEUI_FALSE without a window is enough to bring in the ANSI form.
  e.wideResult = OLEUI_FALSE;
  e.ansiChooses = "C:\\\xCE\xF2\xF7\xB8\xF2\xFB\\pic.qkpic";  // "Отчёты" in code page 1251
  InsertEntries::current = &e;
  InsertRequest r;
  // Not a real window. It is only carried through and compared, which works because the wide form
  // creates no window in this test.
  HWND owner = reinterpret_cast<HWND>(static_cast<INT_PTR>(0x1234));
  r.io.hWndOwner = owner;
  wcscpy(r.file.data(), L"C:\\start.qkpic");
  bool usedAnsi = false;
  EXPECT_EQ(static_cast<UINT>(OLEUI_OK),
            QkInsertObjectDialog(r.io, InsertEntries::Wide, InsertEntries::Ansi, &usedAnsi));
  InsertEntries::current = nullptr;
  ASSERT_TRUE(usedAnsi);
  EXPECT_EQ(owner, e.ansiSaw.hWndOwner);
  EXPECT_EQ(static_cast<DWORD>(IOF_SELECTCREATENEW | IOF_DISABLELINK), e.ansiSaw.dwFlags);
  // The ANSI form gets a buffer of its own of MAX_PATH characters, whatever the size of the wide
  // one.
  EXPECT_EQ(static_cast<UINT>(MAX_PATH), e.ansiSaw.cchFile);
  // The same pointer is passed on, so an object the ANSI form creates would land directly in the
  // caller's variable.
  EXPECT_EQ(reinterpret_cast<void **>(&r.created), e.ansiSaw.ppvObj);
  EXPECT_EQ(static_cast<DWORD>(OLERENDER_DRAW), static_cast<DWORD>(e.ansiSaw.oleRender));
  EXPECT_EQ("C:\\start.qkpic", e.ansiSawFile);
  EXPECT_TRUE(r.io.dwFlags & IOF_SELECTCREATEFROMFILE) << "the choice comes back";
  EXPECT_FALSE(r.io.dwFlags & IOF_SELECTCREATENEW);
  EXPECT_TRUE(IsEqualCLSID(CLSID_QkSamplePicture, r.io.clsid));
  wchar_t expected[MAX_PATH] = L"";
  // The expectation is computed with the machine's own code page, so the test holds on any system;
  // the exact letters are compared only where that page is 1251.
  MultiByteToWideChar(CP_ACP, 0, e.ansiChooses.c_str(), -1, expected, MAX_PATH);
  EXPECT_EQ(std::wstring(expected), std::wstring(r.file.data())) << "read in the ANSI code page";
  if (GetACP() == 1251) {
    EXPECT_EQ(L"C:\\\x041E\x0442\x0447\x0451\x0442\x044B\\pic.qkpic", std::wstring(expected));
  }
}

TEST(InsertObjectForm, TheWideFormKeepsANameLongerThanMaxPath) {
  InsertEntries e;
  e.wideResult = OLEUI_OK;
  e.wideCreatesWindow = true;
  // 7 characters of prefix, 300 letters and 6 of extension make 313, more than the 260 of
  // MAX_PATH. Passing through the ANSI form would lose such a name.
  e.wideChooses = L"\\\\?\\C:\\" + std::wstring(300, L'\x0416') + L".qkpic";  // beyond MAX_PATH, not ANSI in 1252
  InsertEntries::current = &e;
  InsertRequest r;
  // The last argument may be null when the caller does not care which form ran.
  EXPECT_EQ(static_cast<UINT>(OLEUI_OK), QkInsertObjectDialog(r.io, InsertEntries::Wide, InsertEntries::Ansi, nullptr));
  InsertEntries::current = nullptr;
  EXPECT_EQ(0, e.ansiCalls);
  EXPECT_EQ(e.wideChooses, std::wstring(r.file.data()));
}

// The platform's own wide entry: under Wine a stub, which must be told apart from a user's cancel.
TEST(InsertObjectForm, WinesWideEntryIsRecognisedAsNotImplemented) {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  // Wine's ntdll exports this function and Windows' does not. On Windows the call below would open
  // a real modal dialog with nobody to answer it.
  if (!ntdll || !GetProcAddress(ntdll, "wine_get_version")) GTEST_SKIP() << "the wide dialog is real here";
  InsertEntries e;
  // The result alone cannot tell the two forms apart, since a cancel could come from either; the
  // flag and the call count decide.
  e.ansiResult = OLEUI_CANCEL;
  InsertEntries::current = &e;
  InsertRequest r;
  bool usedAnsi = false;
  EXPECT_EQ(static_cast<UINT>(OLEUI_CANCEL),
            QkInsertObjectDialog(r.io, OleUIInsertObjectW, InsertEntries::Ansi, &usedAnsi));
  InsertEntries::current = nullptr;
  EXPECT_TRUE(usedAnsi);
  EXPECT_EQ(1, e.ansiCalls);
}

}  // namespace
