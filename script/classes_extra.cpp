/*
 * Builds the script classes TComponent, TBits, the memory, string and file streams, TCollection
 * and its items, and connects TParser to streams. The ClassInfo constants form the inheritance
 * tree. A script name is resolved by FindExtraMember in kMembers to a MemberId, and
 * CallExtraMember sends that id to a per-class handler, which always receives the instance in
 * args[0] and the call's arguments after it. Objects come from CreateExtraObject. Components and
 * collections are ScriptOwners: they hold their children as Values, each child points back through
 * `owner`, and freeing the owner marks every child freed. Members that touch files run only when
 * the caller passes file_access.
 */
#include "script/classes_extra.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>

#include "platform/text/text_compare.h"
#include "script/runtime_error.h"
#include "script/text_parser.h"

namespace kalvex::script {

// The third field is true on exactly the classes CreateExtraObject can build, and false on the
// stream bases and TResourceStream.
const ClassInfo kTComponentClass{"TComponent", &kTPersistentClass, true};
const ClassInfo kTBitsClass{"TBits", &kTObjectClass, true};
const ClassInfo kTStreamClass{"TStream", &kTObjectClass, false};
const ClassInfo kTHandleStreamClass{"THandleStream", &kTStreamClass, false};
const ClassInfo kTFileStreamClass{"TFileStream", &kTHandleStreamClass, true};
const ClassInfo kTCustomMemoryStreamClass{"TCustomMemoryStream", &kTStreamClass, false};
const ClassInfo kTMemoryStreamClass{"TMemoryStream", &kTCustomMemoryStreamClass, true};
const ClassInfo kTStringStreamClass{"TStringStream", &kTStreamClass, true};
const ClassInfo kTResourceStreamClass{"TResourceStream", &kTCustomMemoryStreamClass, false};
const ClassInfo kTCollectionClass{"TCollection", &kTPersistentClass, true};
const ClassInfo kTOwnedCollectionClass{"TOwnedCollection", &kTCollectionClass, true};
const ClassInfo kTCollectionItemClass{"TCollectionItem", &kTPersistentClass, true};

const std::vector<const ClassInfo*>& ExtraClasses() {
  // Built once on first call. It also lists kTParserClass, which is defined with the parser.
  static const std::vector<const ClassInfo*> kAll = {
      &kTComponentClass,       &kTBitsClass,
      &kTStreamClass,          &kTHandleStreamClass,
      &kTFileStreamClass,      &kTCustomMemoryStreamClass,
      &kTMemoryStreamClass,    &kTStringStreamClass,
      &kTResourceStreamClass,  &kTCollectionClass,
      &kTOwnedCollectionClass, &kTCollectionItemClass,
      &kTParserClass};
  return kAll;
}

// ---- ownership ---------------------------------------------------------------

ScriptOwner::~ScriptOwner() {
  // The owner is going away, so the back-pointers of children that outlive it are cleared and do
  // not dangle.
  for (Value& child : owned) static_cast<ScriptObject*>(child.heap())->owner = nullptr;
}

// Children stay in adoption order. Components[i], collection indexes and item IDs all follow that
// order.
void ScriptOwner::Adopt(const Value& child) {
  auto* obj = static_cast<ScriptObject*>(child.heap());
  obj->owner = this;
  owned.push_back(child);
}

// Only the first entry holding `child` is removed. A child that is not in the list has just its
// back-pointer cleared.
void ScriptOwner::Release(ScriptObject* child) {
  child->owner = nullptr;
  auto it = std::find_if(owned.begin(), owned.end(),
                         [child](const Value& v) { return v.heap() == child; });
  if (it != owned.end()) owned.erase(it);
}

void ScriptOwner::FreeContents() {
  // The list is moved out and emptied before any child is freed. Each child's owner is cleared
  // first, so its FreeContents never calls Release back into the list being walked.
  std::vector<Value> children = std::move(owned);
  owned.clear();
  for (Value& child : children) {
    auto* obj = static_cast<ScriptObject*>(child.heap());
    obj->owner = nullptr;
    obj->FreeContents();
    // Children are marked freed rather than deleted, so Values that still refer to them keep valid
    // memory.
    obj->freed = true;
  }
  // Then this owner is detached from its own owner.
  ScriptObject::FreeContents();
}

namespace {

// Streams are capped at 64 MiB and TBits at 16,777,216 bits.
constexpr size_t kMaxStream = 64u << 20;
constexpr int64_t kMaxBits = 16 << 20;

struct ScriptComponent : ScriptOwner {
  ScriptComponent() : ScriptOwner(&kTComponentClass) {}
  std::string name;
  int64_t tag = 0;
};

struct ScriptBits : ScriptObject {
  ScriptBits() : ScriptObject(&kTBitsClass) {}
  std::vector<bool> bits;
};

// A stream's bytes: in memory, or a file's read and written through.
struct ScriptStream : ScriptObject {
  using ScriptObject::ScriptObject;
  // Position lives in the base, so every read and write names its offset and the subclass never
  // tracks a cursor of its own.
  virtual int64_t Size() = 0;
  virtual void SetSize(int64_t size) = 0;
  virtual std::string ReadAt(int64_t at, int64_t count) = 0;
  virtual void WriteAt(int64_t at, std::string_view bytes) = 0;
  int64_t position = 0;
};

// Over the cap or negative throws RuntimeAbort, the error used for limits, not a catchable
// RuntimeError.
void CheckSize(int64_t size) {
  if (size < 0 || static_cast<uint64_t>(size) > kMaxStream)
    throw RuntimeAbort("Out of memory: stream too long");
}

struct MemoryStream : ScriptStream {
  using ScriptStream::ScriptStream;
  int64_t Size() override { return static_cast<int64_t>(data.size()); }
  // Grows with zero bytes and pulls position back inside: at position 15, SetSize(4) leaves
  // position 4.
  void SetSize(int64_t size) override {
    CheckSize(size);
    data.resize(static_cast<size_t>(size), '\0');
    position = std::min(position, size);
  }
  std::string ReadAt(int64_t at, int64_t count) override {
    // Reading at or past the end, or asking for no bytes, gives an empty string. substr clips a
    // long count: with 10 bytes, reading 5 at offset 8 gives 2.
    if (at >= Size() || count <= 0) return {};
    return data.substr(static_cast<size_t>(at), static_cast<size_t>(count));
  }
  void WriteAt(int64_t at, std::string_view bytes) override {
    CheckSize(at + static_cast<int64_t>(bytes.size()));
    // Writing past the end first zero-fills the gap: with 4 bytes, writing "ab" at 6 resizes to 8,
    // and bytes 4 and 5 are zero.
    if (at + bytes.size() > data.size()) data.resize(at + bytes.size(), '\0');
    data.replace(static_cast<size_t>(at), bytes.size(), bytes);
  }
  void FreeContents() override {
    data.clear();
    ScriptStream::FreeContents();
  }
  std::string data;
};

struct FileStream : ScriptStream {
  FileStream() : ScriptStream(&kTFileStreamClass) {}
  // Size comes from the file system, not the stream, and is 0 when the query fails. Every write
  // flushes, so the size includes it.
  int64_t Size() override {
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : static_cast<int64_t>(size);
  }
  void SetSize(int64_t size) override {
    CheckSize(size);
    // Buffered output is flushed before the resize so it cannot land after the file has been cut.
    // Unlike the memory stream, position is left as it is.
    file.flush();
    std::error_code ec;
    std::filesystem::resize_file(path, static_cast<uintmax_t>(size), ec);
    if (ec) throw RuntimeError("Stream write error");
  }
  std::string ReadAt(int64_t at, int64_t count) override {
    // Limits the count to the bytes left: with a 10-byte file, 5 asked at 7 gives 3, and any
    // offset past the end gives 0. clear() resets the end-of-file flag from an earlier read so the
    // seek works.
    int64_t n = std::clamp<int64_t>(Size() - at, 0, std::max<int64_t>(count, 0));
    std::string out(static_cast<size_t>(n), '\0');
    file.clear();
    file.seekg(at);
    file.read(out.data(), n);
    // The string is trimmed to what read() actually delivered.
    out.resize(static_cast<size_t>(file.gcount()));
    return out;
  }
  void WriteAt(int64_t at, std::string_view bytes) override {
    if (!writable) throw RuntimeError("Stream write error");
    CheckSize(at + static_cast<int64_t>(bytes.size()));
    file.clear();
    file.seekp(at);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing each write keeps Size, ReadAt and SetSize in step with what the script wrote.
    file.flush();
    if (!file) throw RuntimeError("Stream write error");
  }
  void FreeContents() override {
    file.close();
    ScriptStream::FreeContents();
  }
  std::string path;
  std::fstream file;
  bool writable = false;
};

struct ScriptCollection : ScriptOwner {
  explicit ScriptCollection(const ClassInfo* c) : ScriptOwner(c) {}
  // IDs increase and are never reused: Add, Add, Delete(0), Add gives IDs 0, 1 and 2.
  int64_t next_id = 0;
};

struct ScriptCollectionItem : ScriptObject {
  ScriptCollectionItem() : ScriptObject(&kTCollectionItemClass) {}
  int64_t id = 0;
  std::string display_name;
};

// Create marks "no setter" because no property's setter is ever a constructor.
constexpr MemberId kNoSetter = MemberId::Create;

// Letters as in objects.h; m TComponent, t TStream, l TCollection, n TCollectionItem,
// k a class named as a value, S var string.
const MemberInfo kMembers[] = {
    {"Create", &kTComponentClass, MemberId::CreateComponent, "m", 'o', false, kNoSetter, false},
    {"Name", &kTComponentClass, MemberId::ComponentName, "", 's', true, MemberId::SetComponentName,
     false},
    {"Tag", &kTComponentClass, MemberId::Tag, "", 'i', true, MemberId::SetTag, false},
    {"Owner", &kTComponentClass, MemberId::Owner, "", 'm', true, kNoSetter, false},
    {"ComponentCount", &kTComponentClass, MemberId::ComponentCount, "", 'i', true, kNoSetter,
     false},
    {"Components", &kTComponentClass, MemberId::Components, "i", 'm', true, kNoSetter, false},
    {"FindComponent", &kTComponentClass, MemberId::FindComponent, "s", 'm', false, kNoSetter,
     false},
    {"Size", &kTBitsClass, MemberId::BitsSize, "", 'i', true, MemberId::SetBitsSize, false},
    {"Bits", &kTBitsClass, MemberId::Bits, "i", 'b', true, MemberId::SetBits, true},
    {"OpenBit", &kTBitsClass, MemberId::OpenBit, "", 'i', false, kNoSetter, false},
    {"Create", &kTStringStreamClass, MemberId::CreateStringStream, "s", 'o', false, kNoSetter,
     false},
    {"Create", &kTFileStreamClass, MemberId::CreateFileStream, "si", 'o', false, kNoSetter, false},
    {"Position", &kTStreamClass, MemberId::Position, "", 'i', true, MemberId::SetPosition, false},
    {"Size", &kTStreamClass, MemberId::StreamSize, "", 'i', true, MemberId::SetStreamSize, false},
    {"Seek", &kTStreamClass, MemberId::Seek, "ii", 'i', false, kNoSetter, false},
    {"Read", &kTStreamClass, MemberId::Read, "Si", 'i', false, kNoSetter, false},
    {"Write", &kTStreamClass, MemberId::Write, "si", 'i', false, kNoSetter, false},
    {"CopyFrom", &kTStreamClass, MemberId::CopyFrom, "ti", 'i', false, kNoSetter, false},
    {"ReadString", &kTStringStreamClass, MemberId::ReadString, "i", 's', false, kNoSetter, false},
    {"WriteString", &kTStringStreamClass, MemberId::WriteString, "s", 'v', false, kNoSetter, false},
    {"DataString", &kTStringStreamClass, MemberId::DataString, "", 's', true, kNoSetter, false},
    {"Clear", &kTMemoryStreamClass, MemberId::StreamClear, "", 'v', false, kNoSetter, false},
    {"LoadFromFile", &kTMemoryStreamClass, MemberId::LoadFromFile, "s", 'v', false, kNoSetter,
     false},
    {"SaveToFile", &kTCustomMemoryStreamClass, MemberId::SaveToFile, "s", 'v', false, kNoSetter,
     false},
    {"Create", &kTOwnedCollectionClass, MemberId::CreateOwnedCollection, "jk", 'o', false,
     kNoSetter, false},
    {"Create", &kTCollectionClass, MemberId::CreateCollection, "k", 'o', false, kNoSetter, false},
    {"Add", &kTCollectionClass, MemberId::CollectionAdd, "", 'n', false, kNoSetter, false},
    {"Insert", &kTCollectionClass, MemberId::CollectionInsert, "i", 'n', false, kNoSetter, false},
    {"Delete", &kTCollectionClass, MemberId::CollectionDelete, "i", 'v', false, kNoSetter, false},
    {"Clear", &kTCollectionClass, MemberId::CollectionClear, "", 'v', false, kNoSetter, false},
    {"BeginUpdate", &kTCollectionClass, MemberId::CollectionUpdate, "", 'v', false, kNoSetter,
     false},
    {"EndUpdate", &kTCollectionClass, MemberId::CollectionUpdate, "", 'v', false, kNoSetter, false},
    {"Count", &kTCollectionClass, MemberId::CollectionCount, "", 'i', true, kNoSetter, false},
    {"Items", &kTCollectionClass, MemberId::Items, "i", 'n', true, kNoSetter, false},
    {"Create", &kTCollectionItemClass, MemberId::CreateItem, "l", 'o', false, kNoSetter, false},
    {"Index", &kTCollectionItemClass, MemberId::ItemIndex, "", 'i', true, MemberId::SetItemIndex,
     false},
    {"Collection", &kTCollectionItemClass, MemberId::ItemCollection, "", 'l', true, kNoSetter,
     false},
    {"ID", &kTCollectionItemClass, MemberId::ItemId, "", 'i', true, kNoSetter, false},
    {"Create", &kTParserClass, MemberId::CreateParser, "t", 'o', false, kNoSetter, false},
    {"NextToken", &kTParserClass, MemberId::NextToken, "", 'c', false, kNoSetter, false},
    {"Token", &kTParserClass, MemberId::ParserToken, "", 'c', true, kNoSetter, false},
    {"TokenString", &kTParserClass, MemberId::TokenString, "", 's', false, kNoSetter, false},
    {"TokenInt", &kTParserClass, MemberId::TokenInt, "", 'i', false, kNoSetter, false},
    {"TokenFloat", &kTParserClass, MemberId::TokenFloat, "", 'e', false, kNoSetter, false},
    {"TokenSymbolIs", &kTParserClass, MemberId::TokenSymbolIs, "s", 'b', false, kNoSetter, false},
    {"CheckToken", &kTParserClass, MemberId::CheckToken, "c", 'v', false, kNoSetter, false},
    {"CheckTokenSymbol", &kTParserClass, MemberId::CheckTokenSymbol, "s", 'v', false, kNoSetter,
     false},
    {"SourceLine", &kTParserClass, MemberId::ParserSourceLine, "", 'i', true, kNoSetter, false},
    {"DisplayName", &kTCollectionItemClass, MemberId::DisplayName, "", 's', true,
     MemberId::SetDisplayName, false},
};

template <class T>
T* As(const Value& v, const ClassInfo* cls) {
  return static_cast<T*>(CheckedObject(v, cls));
}

// Returns i when 0 <= i < count, otherwise raises, for example "List index out of bounds (5)".
int64_t IndexIn(int64_t i, size_t count, const char* what) {
  if (i < 0 || static_cast<uint64_t>(i) >= count)
    throw RuntimeError(std::string(what) + " index out of bounds (" + std::to_string(i) + ")");
  return i;
}

Value ComponentMember(MemberId id, Value* a) {
  auto* c = As<ScriptComponent>(a[0], &kTComponentClass);
  switch (id) {
    case MemberId::CreateComponent:
      // a[1] is the AOwner argument. Nil leaves the component unowned, and otherwise it is
      // appended to the owner's Components.
      if (a[1].heap()) As<ScriptComponent>(a[1], &kTComponentClass)->Adopt(a[0]);
      return a[0];
    case MemberId::ComponentName:
      return Value::S(c->name);
    case MemberId::SetComponentName:
      c->name = a[1].AsString();
      return Value();
    case MemberId::Tag:
      return Value::I(c->tag);
    case MemberId::SetTag:
      c->tag = a[1].i();
      return Value();
    case MemberId::Owner:
      // The owner pointer is wrapped as a new object Value.
      return c->owner ? Value::Heap(Value::Obj, c->owner) : Value::Nil();
    case MemberId::ComponentCount:
      return Value::I(static_cast<int64_t>(c->owned.size()));
    case MemberId::Components:
      return c->owned[IndexIn(a[1].i(), c->owned.size(), "List")];
    default:
      // FindComponent: a case-insensitive linear search in adoption order, where the first match
      // wins and nil means none. The cast holds because only CreateComponent adopts into a
      // component, and it adopts only components.
      for (const Value& child : c->owned)
        if (SameText(static_cast<ScriptComponent*>(child.heap())->name, a[1].AsString()))
          return child;
      return Value::Nil();
  }
}

Value BitsMember(MemberId id, Value* a) {
  auto* b = As<ScriptBits>(a[0], &kTBitsClass);
  switch (id) {
    case MemberId::BitsSize:
      return Value::I(static_cast<int64_t>(b->bits.size()));
    case MemberId::SetBitsSize:
    case MemberId::SetBits: {
      // Size may be 0 .. kMaxBits; an index 0 .. kMaxBits - 1, the list growing to hold it.
      int64_t n = a[1].i();
      // Size may be set to 16,777,216, but Bits[16777216] is rejected because the top index is one
      // less.
      if (n < 0 || n > (id == MemberId::SetBitsSize ? kMaxBits : kMaxBits - 1))
        throw RuntimeError("Bits index out of range");
      // Writing Bits[9] on a list of 4 grows it to 10, and on a list of 20 keeps 20. Setting Size
      // always resizes, shrinking included.
      int64_t size = id == MemberId::SetBitsSize ? n : n + 1;
      if (id == MemberId::SetBitsSize || static_cast<size_t>(size) > b->bits.size())
        b->bits.resize(static_cast<size_t>(size));
      if (id == MemberId::SetBits) b->bits[static_cast<size_t>(n)] = a[2].i() != 0;
      return Value();
    }
    // Reading checks bounds and never grows the list.
    case MemberId::Bits:
      if (a[1].i() < 0 || static_cast<uint64_t>(a[1].i()) >= b->bits.size())
        throw RuntimeError("Bits index out of range");
      return Value::I(b->bits[a[1].i()]);
    // OpenBit is the index of the first False bit, or Size when there is none: 1,1,0 gives 2, and
    // 1,1 also gives 2.
    default: {
      auto it = std::find(b->bits.begin(), b->bits.end(), false);
      return Value::I(static_cast<int64_t>(it - b->bits.begin()));
    }
  }
}

// Delphi's file modes: fmCreate, else fmOpenRead / fmOpenWrite / fmOpenReadWrite in the low bits.
Value OpenFileStream(Value* a) {
  auto* f = As<FileStream>(a[0], &kTFileStreamClass);
  f->path = a[1].AsString();
  int64_t mode = a[2].i();
  // fmCreate is recognised only when the whole 0xFF00 mask is set. The access mode is the low two
  // bits, where 0 means read-only.
  bool create = (mode & 0xFF00) == 0xFF00;
  int access = static_cast<int>(mode & 3);
  f->writable = create || access != 0;
  auto flags = std::ios::binary | std::ios::in;
  if (f->writable) flags |= std::ios::out;
  // Without fmCreate, in|out does not create a missing file, so opening one fails here.
  if (create) flags |= std::ios::trunc;
  f->file.open(f->path, flags);
  // errno from the failed open supplies the reason at the end of the message.
  if (!f->file.is_open())
    throw RuntimeError(std::string(create ? "Cannot create file \"" : "Cannot open file \"") +
                       f->path + "\". " + std::strerror(errno));
  return a[0];
}

Value MemoryStreamMember(MemberId id, Value* a);

Value StreamMember(MemberId id, Value* a) {
  auto* s = As<ScriptStream>(a[0], &kTStreamClass);
  switch (id) {
    case MemberId::Position:
      return Value::I(s->position);
    case MemberId::SetPosition:
      // A negative position becomes 0. A position past the end is kept, and reads there return
      // nothing.
      s->position = std::max<int64_t>(a[1].i(), 0);
      return Value();
    case MemberId::StreamSize:
      return Value::I(s->Size());
    case MemberId::SetStreamSize:
      s->SetSize(a[1].i());
      return Value();
    case MemberId::Seek: {
      // Origin 1 is the current position, 2 is the end and anything else is the start: on 100
      // bytes, Seek(-10, 2) gives 90 and Seek(-5, 0) gives 0.
      int64_t from = a[2].i() == 1 ? s->position : a[2].i() == 2 ? s->Size() : 0;
      s->position = std::max<int64_t>(from + a[1].i(), 0);
      return Value::I(s->position);
    }
    case MemberId::Read: {
      // The count is capped at the stream limit, and the position moves by the bytes actually
      // read, which are also the result.
      std::string bytes = s->ReadAt(s->position, std::min<int64_t>(a[2].i(), kMaxStream));
      s->position += static_cast<int64_t>(bytes.size());
      int64_t n = static_cast<int64_t>(bytes.size());
      // The bytes go back through the var string parameter.
      Deref(a[1]) = Value::TakeString(std::move(bytes));
      return Value::I(n);
    }
    case MemberId::Write:
    case MemberId::WriteString: {
      std::string_view bytes = a[1].AsString();
      if (id == MemberId::Write)
        bytes = bytes.substr(0, static_cast<size_t>(std::max<int64_t>(a[2].i(), 0)));
      s->WriteAt(s->position, bytes);
      s->position += static_cast<int64_t>(bytes.size());
      return id == MemberId::Write ? Value::I(static_cast<int64_t>(bytes.size())) : Value();
    }
    case MemberId::CopyFrom: {
      auto* from = As<ScriptStream>(a[1], &kTStreamClass);
      int64_t count = a[2].i();
      // A count of 0 or less copies the whole source from its start, rewinding the source first.
      if (count <= 0) from->position = 0, count = from->Size();
      std::string bytes = from->ReadAt(from->position, count);
      // A short source raises before anything is written to the target.
      if (static_cast<int64_t>(bytes.size()) < count) throw RuntimeError("Stream read error");
      from->position += count;
      s->WriteAt(s->position, bytes);
      s->position += count;
      return Value::I(count);
    }
    default:
      // Anything else is a memory-stream member.
      return MemoryStreamMember(id, a);
  }
}

// TMemoryStream and TStringStream: the whole text, files in and out.
Value MemoryStreamMember(MemberId id, Value* a) {
  // Fetched as a TStream, then held to the memory and string stream classes, so a TFileStream here
  // gives "Invalid type cast".
  auto* m = As<MemoryStream>(a[0], &kTStreamClass);
  if (!m->cls->InheritsFrom(&kTCustomMemoryStreamClass) &&
      !m->cls->InheritsFrom(&kTStringStreamClass))
    throw RuntimeError("Invalid type cast");
  switch (id) {
    case MemberId::CreateStringStream:
      // The text becomes the stream's bytes, and the position is left at 0.
      m->data = a[1].AsString();
      return a[0];
    case MemberId::ReadString: {
      std::string bytes = m->ReadAt(m->position, a[1].i());
      m->position += static_cast<int64_t>(bytes.size());
      return Value::TakeString(std::move(bytes));
    }
    case MemberId::DataString:
      return Value::S(m->data);
    case MemberId::StreamClear:
      m->data.clear();
      m->position = 0;
      return Value();
    case MemberId::LoadFromFile: {
      std::ifstream in(a[1].AsString(), std::ios::binary);
      if (!in)
        throw RuntimeError("Cannot open file \"" + a[1].AsString() + "\". " + std::strerror(errno));
      // The whole file is read before the limit check. When it is too long, the existing data
      // stays as it was.
      std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      CheckSize(static_cast<int64_t>(data.size()));
      m->data = std::move(data);
      m->position = 0;
      return Value();
    }
    // SaveToFile writes all the bytes, whatever the position, replacing the file.
    default: {
      std::ofstream out(a[1].AsString(), std::ios::binary | std::ios::trunc);
      out.write(m->data.data(), static_cast<std::streamsize>(m->data.size()));
      if (!out)
        throw RuntimeError("Cannot create file \"" + a[1].AsString() + "\". " +
                           std::strerror(errno));
      return Value();
    }
  }
}

Value CollectionMember(MemberId id, Value* a) {
  auto* c = As<ScriptCollection>(a[0], &kTCollectionClass);
  switch (id) {
    case MemberId::CreateCollection:
    case MemberId::CreateOwnedCollection:
      return a[0];  // the item class can only be TCollectionItem
    case MemberId::CollectionAdd:
    case MemberId::CollectionInsert: {
      // The item is appended with the next ID. Insert then rotates it from the end into place.
      Value item = CreateExtraObject(&kTCollectionItemClass);
      static_cast<ScriptCollectionItem*>(item.heap())->id = c->next_id++;
      c->Adopt(item);
      if (id == MemberId::CollectionInsert) {
        // After the append, the index is clamped to 0..count-1. With A, B, C, N, Insert(1) rotates
        // to A, N, B, C; Insert(10) leaves N last; Insert(-2) puts it first.
        int64_t at = std::clamp<int64_t>(a[1].i(), 0, static_cast<int64_t>(c->owned.size()) - 1);
        std::rotate(c->owned.begin() + at, c->owned.end() - 1, c->owned.end());
      }
      return item;
    }
    case MemberId::CollectionDelete: {
      // The local copy keeps the item reachable while Release removes it from the list, and then
      // it is marked freed.
      Value item = c->owned[IndexIn(a[1].i(), c->owned.size(), "List")];
      c->Release(static_cast<ScriptObject*>(item.heap()));
      static_cast<ScriptObject*>(item.heap())->freed = true;
      return Value();
    }
    case MemberId::CollectionClear:
      // The owner routine marks each item freed and empties the list.
      c->ScriptOwner::FreeContents();
      return Value();
    case MemberId::CollectionCount:
      return Value::I(static_cast<int64_t>(c->owned.size()));
    case MemberId::Items:
      return c->owned[IndexIn(a[1].i(), c->owned.size(), "List")];
    default:
      return Value();  // BeginUpdate, EndUpdate
  }
}

Value ItemMember(MemberId id, Value* a) {
  auto* item = As<ScriptCollectionItem>(a[0], &kTCollectionItemClass);
  auto* owner = static_cast<ScriptCollection*>(item->owner);
  // A linear search for the item in its owner's list. The result is -1 when the item has no owner.
  auto index = [&]() -> int64_t {
    if (!owner) return -1;
    for (size_t i = 0; i < owner->owned.size(); ++i)
      if (owner->owned[i].heap() == item) return static_cast<int64_t>(i);
    return -1;
  };
  switch (id) {
    case MemberId::CreateItem:
      // A nil collection leaves the item unowned, with ID 0.
      if (a[1].heap()) {
        auto* c = As<ScriptCollection>(a[1], &kTCollectionClass);
        item->id = c->next_id++;
        c->Adopt(a[0]);
      }
      return a[0];
    case MemberId::ItemIndex:
      return Value::I(index());
    case MemberId::SetItemIndex: {
      int64_t from = index();
      if (from < 0) return Value();
      // The target index is clamped into the list: with 3 items, Index := 9 moves the item last.
      int64_t to = std::clamp<int64_t>(a[1].i(), 0, static_cast<int64_t>(owner->owned.size()) - 1);
      // Copied before the erase so the Value outlives its removal. Moving index 0 to 2 in A, B, C
      // gives B, C, A.
      Value moving = owner->owned[from];
      owner->owned.erase(owner->owned.begin() + from);
      owner->owned.insert(owner->owned.begin() + to, moving);
      return Value();
    }
    case MemberId::ItemCollection:
      return owner ? Value::Heap(Value::Obj, owner) : Value::Nil();
    case MemberId::ItemId:
      return Value::I(item->id);
    case MemberId::DisplayName:
      // An empty display name falls back to the class name, "TCollectionItem".
      return Value::S(item->display_name.empty() ? item->cls->name : item->display_name);
    default:
      // The remaining id is SetDisplayName.
      item->display_name = a[1].AsString();
      return Value();
  }
}

}  // namespace

// The object is detached from its owner, so the owner no longer lists it.
void ScriptObject::FreeContents() {
  if (owner) owner->Release(this);
}

// Entries are checked in table order, and the first whose name matches case-insensitively and
// whose class is cls or an ancestor wins. That is why TOwnedCollection's Create appears before
// TCollection's.
const MemberInfo* FindExtraMember(const ClassInfo* cls, std::string_view name) {
  for (const MemberInfo& m : kMembers)
    if (SameText(m.name, name) && cls->InheritsFrom(m.owner)) return &m;
  return nullptr;
}

bool IsExtraConstructor(MemberId id) {
  return id == MemberId::CreateComponent || id == MemberId::CreateStringStream ||
         id == MemberId::CreateFileStream || id == MemberId::CreateCollection ||
         id == MemberId::CreateOwnedCollection || id == MemberId::CreateItem ||
         id == MemberId::CreateParser;
}

// Returns nil for classes with no concrete type here, such as TStream or TResourceStream.
Value CreateExtraObject(const ClassInfo* cls) {
  ScriptObject* obj = nullptr;
  if (cls == &kTComponentClass) obj = new ScriptComponent();
  if (cls == &kTBitsClass) obj = new ScriptBits();
  if (cls == &kTMemoryStreamClass || cls == &kTStringStreamClass) obj = new MemoryStream(cls);
  if (cls == &kTFileStreamClass) obj = new FileStream();
  if (cls == &kTCollectionClass || cls == &kTOwnedCollectionClass) obj = new ScriptCollection(cls);
  if (cls == &kTCollectionItemClass) obj = new ScriptCollectionItem();
  if (cls == &kTParserClass) obj = new ScriptTextParser();
  return obj ? Value::Heap(Value::Obj, obj) : Value::Nil();
}

Value CallExtraMember(MemberId id, Value* args, bool file_access) {
  bool opens_file = id == MemberId::CreateFileStream || id == MemberId::LoadFromFile ||
                    id == MemberId::SaveToFile;
  // The file gate runs before any handler, so a refused call has no effect.
  if (opens_file && !file_access) throw RuntimeError("File access is not allowed here");
  // The range tests with <= depend on the MemberId enumerators keeping the groups of the table in
  // this order. The single ids picked out first are not sent to the wrong group's range.
  if (id <= MemberId::FindComponent) return ComponentMember(id, args);
  if (id <= MemberId::OpenBit) return BitsMember(id, args);
  if (id == MemberId::CreateFileStream) return OpenFileStream(args);
  if (id == MemberId::CreateStringStream) return MemoryStreamMember(id, args);
  if (id <= MemberId::SaveToFile) return StreamMember(id, args);
  if (id == MemberId::CreateItem) return ItemMember(id, args);
  if (id <= MemberId::Items) return CollectionMember(id, args);
  if (id <= MemberId::SetDisplayName) return ItemMember(id, args);
  if (id == MemberId::CreateParser) {
    auto* from = As<ScriptStream>(args[1], &kTStreamClass);
    // The parser takes the rest of the stream from its current position, and the source is left at
    // its end.
    std::string text = from->ReadAt(from->position, from->Size() - from->position);
    from->position += static_cast<int64_t>(text.size());
    As<ScriptTextParser>(args[0], &kTParserClass)->Start(std::move(text));
    return args[0];
  }
  // All remaining ids belong to TParser.
  return ParserMember(id, args);
}

}  // namespace kalvex::script
