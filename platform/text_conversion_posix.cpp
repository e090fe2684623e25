// UTF-8 <-> UTF-16 converters written out, with the results of the Windows converters called
// with flags 0: an unpaired surrogate, and each maximal malformed part of a UTF-8 sequence,
// becomes U+FFFD; input is never refused.
#include "platform/text_conversion_backend.h"

namespace cairn {
namespace internal {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

thread_local uint32_t g_last_error = 0;

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Collects output units; with no buffer it only counts. Fails once the buffer is full.
template <typename Unit>
class Output {
 public:
  Output(Unit* out, int32_t capacity) : out_(out), capacity_(capacity) {}

  void Put(Unit unit) {
    if (out_ != nullptr) {
      if (count_ >= capacity_) {
        overflow_ = true;
        return;
      }
      out_[count_] = unit;
    }
    ++count_;
  }

  // The count written or needed, or 0 with the error set.
  int32_t Finish() {
    if (overflow_) {
      g_last_error = kErrorInsufficientBuffer;
      return 0;
    }
    return count_;
  }

 private:
  Unit* out_;
  int32_t capacity_;
  int32_t count_ = 0;
  bool overflow_ = false;
};

void PutUtf8(char32_t code_point, Output<char>* output) {
  auto put = [output](char32_t byte) { output->Put(static_cast<char>(byte)); };
  if (code_point < 0x80) {
    put(code_point);
  } else if (code_point < 0x800) {
    put(0xC0 | (code_point >> 6));
    put(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    put(0xE0 | (code_point >> 12));
    put(0x80 | ((code_point >> 6) & 0x3F));
    put(0x80 | (code_point & 0x3F));
  } else {
    put(0xF0 | (code_point >> 18));
    put(0x80 | ((code_point >> 12) & 0x3F));
    put(0x80 | ((code_point >> 6) & 0x3F));
    put(0x80 | (code_point & 0x3F));
  }
}

void PutUtf16(char32_t code_point, Output<char16_t>* output) {
  if (code_point < 0x10000) {
    output->Put(static_cast<char16_t>(code_point));
  } else {
    code_point -= 0x10000;
    output->Put(static_cast<char16_t>(0xD800 | (code_point >> 10)));
    output->Put(static_cast<char16_t>(0xDC00 | (code_point & 0x3FF)));
  }
}

// Decodes one code point from the UTF-8 at text[*index] (index < length) and advances *index
// past it; a malformed part (as much of a sequence as was well formed, or one bad byte) decodes
// to U+FFFD.
char32_t DecodeUtf8(const unsigned char* text, int32_t length, int32_t* index) {
  const unsigned char lead = text[*index];
  ++*index;
  if (lead < 0x80) return lead;

  int trail_count;
  unsigned char low = 0x80;  // Allowed range of the first trailing byte.
  unsigned char high = 0xBF;
  char32_t code_point;
  if (lead >= 0xC2 && lead <= 0xDF) {
    trail_count = 1;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trail_count = 2;
    code_point = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // Overlong below.
    if (lead == 0xED) high = 0x9F;  // Surrogates above.
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trail_count = 3;
    code_point = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // Overlong below.
    if (lead == 0xF4) high = 0x8F;  // Beyond U+10FFFF above.
  } else {
    return kReplacement;  // A trailing byte without a lead, or a byte never used.
  }

  for (int i = 0; i < trail_count; ++i) {
    if (*index >= length) return kReplacement;
    const unsigned char trail = text[*index];
    if (trail < low || trail > high) return kReplacement;  // Not consumed: starts anew.
    code_point = (code_point << 6) | (trail & 0x3F);
    ++*index;
    low = 0x80;
    high = 0xBF;
  }
  return code_point;
}

}  // namespace

int32_t ConvertUtf16ToUtf8(const char16_t* text, int32_t length, char* out, int32_t capacity) {
  Output<char> output(capacity > 0 ? out : nullptr, capacity);
  for (int32_t i = 0; i < length; ++i) {
    char32_t code_point = text[i];
    if (IsHighSurrogate(code_point) && i + 1 < length && IsLowSurrogate(text[i + 1])) {
      code_point = 0x10000 + ((code_point - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (IsHighSurrogate(code_point) || IsLowSurrogate(code_point)) {
      code_point = kReplacement;
    }
    PutUtf8(code_point, &output);
  }
  return output.Finish();
}

int32_t ConvertUtf8ToUtf16(const char* text, int32_t length, char16_t* out, int32_t capacity) {
  Output<char16_t> output(capacity > 0 ? out : nullptr, capacity);
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  int32_t index = 0;
  while (index < length) PutUtf16(DecodeUtf8(bytes, length, &index), &output);
  return output.Finish();
}

uint32_t LastConversionError() { return g_last_error; }

}  // namespace internal
}  // namespace cairn
