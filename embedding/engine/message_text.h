#ifndef EMBEDDING_ENGINE_MESSAGE_TEXT_H_
#define EMBEDDING_ENGINE_MESSAGE_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvane_engine {

// A short readable description of a channel message for the frames: the value it holds in the
// standard message codec when the bytes decode as one, else its bytes in hex and their count;
// "(empty)" for no bytes. A custom value (type byte 128 and up followed by one standard value)
// shows as its type byte and that value: #129["name", null]. Long strings and long
// descriptions are cut, with "...", never inside a UTF-8 character.
std::string DescribeMessage(const uint8_t* data, size_t size);

}  // namespace orvane_engine

#endif  // EMBEDDING_ENGINE_MESSAGE_TEXT_H_
