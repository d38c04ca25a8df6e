// Input streams over files and memory blocks.
//
// Positions and lengths are ints; every sum of a position and an offset is
// done in 64 bits first so that a hostile offset cannot wrap around and read
// outside the block.
#include "Orbo/InputStream.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------
// FileInputStreamController

FileInputStreamController::FileInputStreamController(const char* file_name)
    : file_(file_name != nullptr ? fopen(file_name, "rb") : nullptr),
      name_(file_name != nullptr ? file_name : "") {}

FileInputStreamController::~FileInputStreamController() {
  if (file_ != nullptr) fclose(file_);
}

bool FileInputStreamController::IsValid() const { return file_ != nullptr; }

int FileInputStreamController::GetPosition() const {
  if (file_ == nullptr) return 0;
  return static_cast<int>(ftell(file_));
}

// Measures by seeking to the end and then back to the saved position, so the read position is
// unchanged after the call. A failed ftell or fseek, or a length above INT32_MAX, gives -1, which
// ReadAllData takes as an unknown length.
int FileInputStreamController::GetLength() const {
  if (file_ == nullptr) return -1;
  long position = ftell(file_);
  if (position < 0 || fseek(file_, 0, SEEK_END) != 0) return -1;
  long length = ftell(file_);
  fseek(file_, position, SEEK_SET);
  if (length < 0 || length > INT32_MAX) return -1;
  return static_cast<int>(length);
}

bool FileInputStreamController::SkipAhead(int offset) {
  if (file_ == nullptr) return false;
  return fseek(file_, offset, SEEK_CUR) == 0;
}

int FileInputStreamController::ReadData(int size, int count, void* buffer) {
  // A non-positive size or count returns 0 without touching the file.
  if (file_ == nullptr || size <= 0 || count <= 0) return 0;
  return static_cast<int>(fread(buffer, static_cast<size_t>(size), static_cast<size_t>(count), file_));
}

// The saved position is restored with SEEK_SET whether or not the relative seek or the read
// worked, so a look-ahead never moves the stream, even when it fails.
int FileInputStreamController::LookAheadReadData(int offset, int size, int count, void* buffer) {
  if (file_ == nullptr) return 0;
  long position = ftell(file_);
  if (position < 0) return 0;
  int result = 0;
  if (fseek(file_, offset, SEEK_CUR) == 0) result = ReadData(size, count, buffer);
  fseek(file_, position, SEEK_SET);
  return result;
}

// ---------------------------------------------------------------------------
// MemoryInputStreamController

MemoryInputStreamController::MemoryInputStreamController(const void* data, int length, bool owns_data)
    : data_(static_cast<const unsigned char*>(data)),
      position_(0),
      length_(data != nullptr && length > 0 ? length : 0),
      owns_data_(owns_data) {}

MemoryInputStreamController::~MemoryInputStreamController() {
  // Only a block handed over with owns_data is freed; const is cast away because the pointer is
  // stored as read-only data.
  if (owns_data_) free(const_cast<unsigned char*>(data_));
}

bool MemoryInputStreamController::IsValid() const { return data_ != nullptr; }

int MemoryInputStreamController::GetPosition() const { return position_; }

int MemoryInputStreamController::GetLength() const { return length_; }

// Example: position 5, length 10 and offset 8 give a target of 13, so the position becomes 10 and
// the call returns false; offset -3 gives 2 and returns true.
bool MemoryInputStreamController::SkipAhead(int offset) {
  int64_t target = static_cast<int64_t>(position_) + offset;
  if (target > length_) {
    position_ = length_;
    return false;
  }
  // A backwards skip past the start stops at the start, like one past the end.
  if (target < 0) {
    position_ = 0;
    return false;
  }
  position_ = static_cast<int>(target);
  return true;
}

namespace {

// Copies up to count items of size bytes from data[position, length).
int CopyItems(const unsigned char* data, int64_t position, int length, int size, int count, void* buffer) {
  // Any position outside [0, length) yields 0 items, which covers negative look-ahead offsets and
  // reads at the very end.
  if (data == nullptr || size <= 0 || count <= 0 || position < 0 || position >= length) return 0;
  // Only whole items count. With length 10, position 4, size 4 and count 3, there are 6 bytes
  // left, so available is 1 and 4 bytes are copied.
  int64_t available = (length - position) / size;
  int n = available < count ? static_cast<int>(available) : count;
  if (n > 0) memcpy(buffer, data + position, static_cast<size_t>(n) * static_cast<size_t>(size));
  return n;
}

}  // namespace

int MemoryInputStreamController::ReadData(int size, int count, void* buffer) {
  int n = CopyItems(data_, position_, length_, size, count, buffer);
  // The position advances only by the whole items copied, so a trailing part-item stays unread for
  // the next call.
  position_ += n * size;
  return n;
}

int MemoryInputStreamController::LookAheadReadData(int offset, int size, int count, void* buffer) {
  // The sum is taken in 64 bits, and position_ is never touched, so a look-ahead cannot move the
  // stream.
  return CopyItems(data_, static_cast<int64_t>(position_) + offset, length_, size, count, buffer);
}

// ---------------------------------------------------------------------------
// InputStream

InputStream::InputStream(const char* file_name) : controller_(new FileInputStreamController(file_name)) {
  // Each constructor takes the first reference, so a new controller goes from 0 to 1. The last
  // handle to release it, by destruction or by assignment, deletes it.
  controller_->ref_count_++;
}

InputStream::InputStream(const std::string& file_name) : InputStream(file_name.c_str()) {}

InputStream::InputStream(InputStreamController* controller)
    : controller_(controller != nullptr ? controller : new MemoryInputStreamController(nullptr, 0, false)) {
  controller_->ref_count_++;
}

InputStream::InputStream(const InputStream& other) : controller_(other.controller_) {
  controller_->ref_count_++;
}

InputStream& InputStream::operator=(const InputStream& other) {
  // The count on other is raised before ours is dropped, so self-assignment cannot delete the
  // shared controller.
  other.controller_->ref_count_++;
  if (--controller_->ref_count_ == 0) delete controller_;
  controller_ = other.controller_;
  return *this;
}

InputStream::~InputStream() {
  if (--controller_->ref_count_ == 0) delete controller_;
}

InputStream InputStream::FromMemory(const void* data, int length, bool owns_data) {
  return InputStream(new MemoryInputStreamController(data, length, owns_data));
}

void InputStream::Read(int offset, bool look_ahead, int size, void* buffer, const char* type_name) {
  // The position is taken before the read so the fatal message names where the value starts; one
  // item is requested, so n is either 0 or 1.
  int position = GetPosition() + offset;
  int n = look_ahead ? LookAheadReadData(offset, size, 1, buffer) : ReadData(size, 1, buffer);
  if (n != 1) FatalErrorf("Error reading %s value from input stream at position %d.", type_name, position);
}

char InputStream::ReadChar() {
  char v = 0;
  Read(0, false, 1, &v, "char");
  return v;
}

char InputStream::LookAheadReadChar(int offset) {
  char v = 0;
  Read(offset, true, 1, &v, "char");
  return v;
}

bool InputStream::ReadBool() {
  unsigned char v = 0;
  Read(0, false, 1, &v, "bool");
  return v != 0;
}

bool InputStream::LookAheadReadBool(int offset) {
  unsigned char v = 0;
  Read(offset, true, 1, &v, "bool");
  return v != 0;
}

short InputStream::ReadShort() {
  short v = 0;
  Read(0, false, 2, &v, "short");
  return v;
}

short InputStream::LookAheadReadShort(int offset) {
  short v = 0;
  Read(offset, true, 2, &v, "short");
  return v;
}

int InputStream::ReadInt() {
  int v = 0;
  Read(0, false, 4, &v, "int");
  return v;
}

int InputStream::LookAheadReadInt(int offset) {
  int v = 0;
  Read(offset, true, 4, &v, "int");
  return v;
}

int64 InputStream::ReadInt64() {
  int64 v = 0;
  Read(0, false, 8, &v, "int64");
  return v;
}

int64 InputStream::LookAheadReadInt64(int offset) {
  int64 v = 0;
  Read(offset, true, 8, &v, "int64");
  return v;
}

float InputStream::ReadFloat() {
  float v = 0;
  Read(0, false, 4, &v, "float");
  return v;
}

float InputStream::LookAheadReadFloat(int offset) {
  float v = 0;
  Read(offset, true, 4, &v, "float");
  return v;
}

double InputStream::ReadDouble() {
  double v = 0;
  Read(0, false, 8, &v, "double");
  return v;
}

double InputStream::LookAheadReadDouble(int offset) {
  double v = 0;
  Read(offset, true, 8, &v, "double");
  return v;
}

std::string InputStream::ReadString() {
  std::string s;
  int position = GetPosition();
  if (!ReadString(&s)) FatalErrorf("Error reading string value from input stream at position %d.", position);
  return s;
}

std::string InputStream::LookAheadReadString(int offset) {
  std::string s;
  int position = GetPosition() + offset;
  if (!LookAheadReadString(offset, &s))
    FatalErrorf("Error reading string value from input stream at position %d.", position);
  return s;
}

bool InputStream::ReadString(std::string* out) {
  short length = 0;
  // The length is consumed even if the text after it fails to read, so a false result can leave
  // the position moved by two bytes.
  if (ReadData(2, 1, &length) != 1 || length < 0) return false;
  std::string text(static_cast<size_t>(length), '\0');
  // A zero length skips the byte read and yields an empty string.
  if (length > 0 && ReadData(1, length, &text[0]) != length) return false;
  *out = text.c_str();
  return true;
}

bool InputStream::LookAheadReadString(int offset, std::string* out) {
  short length = 0;
  // Both reads are relative to the unchanged position: the length at offset, and the text at
  // offset + 2.
  if (LookAheadReadData(offset, 2, 1, &length) != 1 || length < 0) return false;
  std::string text(static_cast<size_t>(length), '\0');
  if (length > 0 && LookAheadReadData(offset + 2, 1, length, &text[0]) != length) return false;
  *out = text.c_str();
  return true;
}

int InputStream::ReadAllData(void** out) {
  int length = GetLength();
  // A known length sizes the buffer once. The result is what ReadData actually delivers, which can
  // be less than remaining.
  if (length >= 0) {
    int remaining = length - GetPosition();
    if (remaining < 0) remaining = 0;
    // One byte is allocated for an empty remainder so that a successful call never stores null in
    // *out.
    void* buffer = malloc(remaining > 0 ? static_cast<size_t>(remaining) : 1);
    if (buffer == nullptr) {
      *out = nullptr;
      return 0;
    }
    *out = buffer;
    return ReadData(1, remaining, buffer);
  }

  // Unknown length: read into the free part of the buffer and double it for
  // as long as each round fills it.
  int capacity = 256;
  int used = 0;
  unsigned char* buffer = static_cast<unsigned char*>(malloc(static_cast<size_t>(capacity)));
  while (buffer != nullptr) {
    int free_space = capacity - used;
    int n = ReadData(1, free_space, buffer + used);
    used += n;
    if (n < free_space) break;
    // Past half of INT32_MAX the doubled capacity would overflow int, so the buffer is freed and
    // the call ends with null and 0.
    if (used > INT32_MAX / 2) {
      free(buffer);
      buffer = nullptr;
      break;
    }
    capacity = used * 2;
    unsigned char* grown = static_cast<unsigned char*>(realloc(buffer, static_cast<size_t>(capacity)));
    // When realloc fails the old block is still allocated, so it is freed here; the null buffer
    // then ends the loop and makes the result 0.
    if (grown == nullptr) free(buffer);
    buffer = grown;
  }
  *out = buffer;
  return buffer != nullptr ? used : 0;
}
