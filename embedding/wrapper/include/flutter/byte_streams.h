#ifndef EMBEDDING_WRAPPER_BYTE_STREAMS_H_
#define EMBEDDING_WRAPPER_BYTE_STREAMS_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace flutter {

// ByteStreamReader
//
// Reads one encoded message front to back. Positions, and so alignment, count from the first
// byte of the message. Numbers are read in the host's byte order (little-endian on every
// target).
//
// Failure is sticky and reported by value: a read past the end, or a caller's SetError(),
// puts the reader in the error state; from then on every read yields zeros and moves nothing,
// so a decoder can finish its current step and check has_error() afterwards. Nothing throws.
//
// The reader also carries the nesting depth of the value being read, so that recursive
// readers (including serializer subclasses) share one bound.
//
// Does not own the bytes, which must outlive it. Single-threaded.
class ByteStreamReader {
 public:
  // Deepest nesting of values (lists, maps, custom values) that a message may hold.
  static constexpr int kMaxDepth = 128;

  ByteStreamReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  ByteStreamReader(const ByteStreamReader&) = delete;
  ByteStreamReader& operator=(const ByteStreamReader&) = delete;

  uint8_t ReadByte() {
    if (position_ >= size_) {
      SetError();
      return 0;
    }
    return data_[position_++];
  }

  // Copies `count` bytes to `destination`; on a short read copies nothing and fails.
  void ReadBytes(uint8_t* destination, size_t count) {
    if (count > remaining()) {
      SetError();
      return;
    }
    if (count != 0) std::memcpy(destination, data_ + position_, count);
    position_ += count;
  }

  // Returns a pointer to the next `count` bytes and skips them; nullptr (and the error state)
  // when fewer are left. The pointer stays valid as long as the message bytes do.
  const uint8_t* Take(size_t count) {
    if (count > remaining()) {
      SetError();
      return nullptr;
    }
    const uint8_t* start = data_ + position_;
    position_ += count;
    return start;
  }

  int32_t ReadInt32() { return ReadNumber<int32_t>(); }
  int64_t ReadInt64() { return ReadNumber<int64_t>(); }
  double ReadDouble() { return ReadNumber<double>(); }

  // Skips padding so that the position is a multiple of `alignment` (a power of two).
  void ReadAlignment(uint8_t alignment) {
    size_t misalignment = position_ % alignment;
    if (misalignment != 0) Take(alignment - misalignment);
  }

  size_t position() const { return position_; }
  size_t remaining() const { return size_ - position_; }

  bool has_error() const { return has_error_; }
  // Marks the message as undecodable and stops the reader: nothing more is read from it.
  void SetError() {
    has_error_ = true;
    position_ = size_;
  }

  // Enters one level of nesting. Returns false (and fails the reader) past kMaxDepth; the
  // caller must not read the nested value then. Each successful call is paired with
  // LeaveNested().
  bool EnterNested() {
    if (depth_ >= kMaxDepth) {
      SetError();
      return false;
    }
    ++depth_;
    return true;
  }
  void LeaveNested() { --depth_; }

 private:
  template <typename T>
  T ReadNumber() {
    T value{};
    if (sizeof(T) > remaining()) {
      SetError();
      return value;
    }
    std::memcpy(&value, data_ + position_, sizeof(T));
    position_ += sizeof(T);
    return value;
  }

  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
  int depth_ = 0;
  bool has_error_ = false;
};

// Copies `size` bytes inline, for writers that copy many short strings: a call to memcpy
// costs more than copying them. Overlapping copies of 16, 8 or 4 bytes from both ends cover any
// size up to 32 without reading past the source; longer ones go to memcpy.
inline void CopyShortBytes(uint8_t* to, const char* from, size_t size) {
  if (size >= 8) {
    if (size >= 16) {
      if (size > 32) {
        std::memcpy(to, from, size);
        return;
      }
      std::memcpy(to, from, 16);
      std::memcpy(to + size - 16, from + size - 16, 16);
      return;
    }
    std::memcpy(to, from, 8);
    std::memcpy(to + size - 8, from + size - 8, 8);
  } else if (size >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + size - 4, from + size - 4, 4);
  } else if (size != 0) {
    to[0] = static_cast<uint8_t>(from[0]);
    to[size / 2] = static_cast<uint8_t>(from[size / 2]);
    to[size - 1] = static_cast<uint8_t>(from[size - 1]);
  }
}

// ByteStreamWriter
//
// Writes an encoded message into a byte vector. Alignment counts from the first byte of the
// vector, so it must be empty at construction (or hold only the beginning of the same message).
//
// Where the message is written until the writer is gone: a message that starts in an empty
// vector is written into room inside the writer itself (kInlineSize bytes, on the caller's
// stack), and the destructor copies it into the vector, which then holds exactly the message
// in one allocation of its size. A message that outgrows that room moves into the vector,
// which the writer grows in large steps (zero-filled, as std::vector does) and writes in place;
// the destructor then cuts the vector to the written bytes. So most messages cost one
// allocation, and none pays for growing byte by byte. Read the vector only after the writer is
// gone. Does not own the vector, which must outlive the writer. Single-threaded.
class ByteStreamWriter {
 public:
  // The room inside the writer: most channel messages fit it whole.
  static constexpr size_t kInlineSize = 8192;

  explicit ByteStreamWriter(std::vector<uint8_t>* buffer) : buffer_(buffer) {
    if (buffer->empty()) {
      data_ = inline_;
      capacity_ = kInlineSize;
    } else {
      data_ = buffer->data();
      position_ = capacity_ = buffer->size();
    }
  }
  ~ByteStreamWriter() {
    if (data_ == inline_) {
      buffer_->assign(inline_, inline_ + position_);
    } else {
      buffer_->resize(position_);
    }
  }

  ByteStreamWriter(const ByteStreamWriter&) = delete;
  ByteStreamWriter& operator=(const ByteStreamWriter&) = delete;

  void WriteByte(uint8_t byte) { *Extend(1) = byte; }

  void WriteBytes(const uint8_t* bytes, size_t count) {
    if (count != 0) std::memcpy(Extend(count), bytes, count);
  }

  void WriteInt32(int32_t value) { WriteNumber(value); }
  void WriteInt64(int64_t value) { WriteNumber(value); }
  void WriteDouble(double value) { WriteNumber(value); }

  // Writes zero bytes until the message length is a multiple of `alignment` (a power of two).
  void WriteAlignment(uint8_t alignment) {
    size_t misalignment = position_ % alignment;
    if (misalignment != 0)
      std::memset(Extend(alignment - misalignment), 0, alignment - misalignment);
  }

  // Number of bytes written so far (the message length).
  size_t size() const { return position_; }

  // For a writer that puts many small pieces in a row with a cursor of its own, which stays in
  // a register where Extend reloads the writer's fields after every byte stored: the room
  // already made, from where the next byte goes (room_begin) to its end (room_end), and the
  // message's first byte (message_begin, the origin of alignment). The cursor fills the room
  // from the front, then hands back where it stopped with Commit, before anything else writes
  // to the stream; any other write may move the room. Reserve makes room without writing.
  uint8_t* message_begin() { return data_; }
  uint8_t* room_begin() { return data_ + position_; }
  uint8_t* room_end() { return data_ + capacity_; }
  void Commit(const uint8_t* end) { position_ = static_cast<size_t>(end - data_); }
  void Reserve(size_t count) {
    if (capacity_ - position_ < count) Grow(count);
  }

  // Makes room for `count` more bytes and returns where they go; the caller fills all of them.
  uint8_t* Extend(size_t count) {
    if (capacity_ - position_ < count) Grow(count);
    uint8_t* destination = data_ + position_;
    position_ += count;
    return destination;
  }

 private:
  // At least doubles the room (moving the message from the writer's own room into the vector
  // the first time), and at least to `count` more bytes: a large Reserve is made in one step,
  // to its size.
  void Grow(size_t count) {
    size_t size = 2 * (capacity_ < kInlineSize ? kInlineSize : capacity_);
    if (size - position_ < count) size = position_ + count;
    const bool was_inline = data_ == inline_;
    buffer_->resize(size);
    if (was_inline) std::memcpy(buffer_->data(), inline_, position_);
    data_ = buffer_->data();
    capacity_ = size;
  }

  template <typename T>
  void WriteNumber(T value) {
    std::memcpy(Extend(sizeof(T)), &value, sizeof(T));
  }

  std::vector<uint8_t>* buffer_;
  uint8_t* data_;        // The message's first byte: inline_, or the vector's data.
  size_t position_ = 0;  // Bytes written.
  size_t capacity_;      // Bytes at data_ that may be written: kInlineSize, or the vector's size.
  uint8_t inline_[kInlineSize];
};

}  // namespace flutter

#endif  // EMBEDDING_WRAPPER_BYTE_STREAMS_H_
