// Byte input for every loader: images, textures, fonts and sounds.
//
// An InputStream is a thin handle on a reference-counted controller that does
// the reading. Copies share the controller and so share the read position.
// Two controllers exist: one over a stdio file, one over a block of memory.
// Typed reads are raw bytes in the machine's byte order and are fatal on a
// short read; ReadString and ReadAllData report failure by their result.
#ifndef ORBO_INPUTSTREAM_H
#define ORBO_INPUTSTREAM_H

#include <cstdio>
#include <string>

#include "Orbo/Base.h"

// The reader behind a stream. ref_count_ is kept by the InputStream handles.
class InputStreamController {
 public:
  InputStreamController() : ref_count_(0) {}
  // True when the source is usable.
  virtual bool IsValid() const = 0;
  // Read position in bytes.
  virtual int GetPosition() const = 0;
  // Total length in bytes; negative when unknown.
  virtual int GetLength() const = 0;
  // Moves the position by offset bytes; false when that was not possible.
  virtual bool SkipAhead(int offset) = 0;
  // Reads up to count items of size bytes; returns the whole items read and
  // advances the position by them.
  virtual int ReadData(int size, int count, void* buffer) = 0;
  // Like ReadData at position + offset, then restores the position.
  virtual int LookAheadReadData(int offset, int size, int count, void* buffer) = 0;
  // What the data is, for log lines: the file name, or "memory".
  virtual std::string GetName() const = 0;
  virtual ~InputStreamController() {}

  int ref_count_;

 private:
  InputStreamController(const InputStreamController&) = delete;
  InputStreamController& operator=(const InputStreamController&) = delete;
};

// Reads a file opened with mode "rb"; not valid when the open failed.
class FileInputStreamController : public InputStreamController {
 public:
  explicit FileInputStreamController(const char* file_name);
  ~FileInputStreamController() override;
  bool IsValid() const override;
  int GetPosition() const override;
  int GetLength() const override;
  bool SkipAhead(int offset) override;
  int ReadData(int size, int count, void* buffer) override;
  int LookAheadReadData(int offset, int size, int count, void* buffer) override;
  std::string GetName() const override { return name_; }

 private:
  FILE* file_;
  std::string name_;
};

// Reads a block of memory; frees it with free() on destruction when it owns
// it. Not valid when data is null.
class MemoryInputStreamController : public InputStreamController {
 public:
  MemoryInputStreamController(const void* data, int length, bool owns_data);
  ~MemoryInputStreamController() override;
  bool IsValid() const override;
  int GetPosition() const override;
  int GetLength() const override;
  // Clamps to the ends of the block and then returns false.
  bool SkipAhead(int offset) override;
  int ReadData(int size, int count, void* buffer) override;
  int LookAheadReadData(int offset, int size, int count, void* buffer) override;
  std::string GetName() const override { return "memory"; }

 private:
  const unsigned char* data_;
  int position_;
  int length_;
  bool owns_data_;
};

class InputStream {
 public:
  // Opens a file; a missing file gives a stream that is not valid.
  InputStream(const char* file_name);
  InputStream(const std::string& file_name);
  // Takes a reference on controller (a new one, usually). Null gives a stream
  // that is not valid.
  explicit InputStream(InputStreamController* controller);
  InputStream(const InputStream& other);
  InputStream& operator=(const InputStream& other);
  ~InputStream();

  // A stream over a memory block (not copied); with owns_data the block is
  // released with free() when the last copy of the stream goes.
  static InputStream FromMemory(const void* data, int length, bool owns_data);

  bool IsValid() const { return controller_->IsValid(); }
  int GetPosition() const { return controller_->GetPosition(); }
  int GetLength() const { return controller_->GetLength(); }
  bool SkipAhead(int offset) { return controller_->SkipAhead(offset); }
  int ReadData(int size, int count, void* buffer) {
    return controller_->ReadData(size, count, buffer);
  }
  int LookAheadReadData(int offset, int size, int count, void* buffer) {
    return controller_->LookAheadReadData(offset, size, count, buffer);
  }
  // The file name, or "memory": for log lines about the data.
  std::string GetName() const { return controller_->GetName(); }

  // Typed reads: a short read is a fatal error naming the position.
  char ReadChar();
  char LookAheadReadChar(int offset);
  bool ReadBool();
  bool LookAheadReadBool(int offset);
  short ReadShort();
  short LookAheadReadShort(int offset);
  int ReadInt();
  int LookAheadReadInt(int offset);
  int64 ReadInt64();
  int64 LookAheadReadInt64(int offset);
  float ReadFloat();
  float LookAheadReadFloat(int offset);
  double ReadDouble();
  double LookAheadReadDouble(int offset);
  std::string ReadString();
  std::string LookAheadReadString(int offset);

  // A string is a signed 16-bit length and that many bytes, cut at the first
  // zero byte. False (out unchanged) on a failed or negative length or a
  // short read.
  bool ReadString(std::string* out);
  bool LookAheadReadString(int offset, std::string* out);

  // Reads from the position to the end into a malloc'd buffer stored in *out
  // (the caller frees it); returns the bytes read. On allocation failure *out
  // is null and the result 0.
  int ReadAllData(void** out);

 private:
  void Read(int offset, bool look_ahead, int size, void* buffer, const char* type_name);

  InputStreamController* controller_;
};

#endif  // ORBO_INPUTSTREAM_H
